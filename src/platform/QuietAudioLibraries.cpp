/*
 * Routes ALSA errors and JACK error and info messages to empty functions, so neither library
 * prints anything.
 */
#include "platform/QuietAudioLibraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void ignoreJackMessage(const char*) {}

}  // namespace

void SilenceAudioLibraryChatter() {
    snd_lib_error_set_handler(&ignoreAlsaError);
    jack_set_error_function(&ignoreJackMessage);
    jack_set_info_function(&ignoreJackMessage);
}
