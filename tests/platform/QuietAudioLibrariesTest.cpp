#include "platform/QuietAudioLibraries.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// With no JACK server to find, the JACK client library and ALSA's probing
// would print dozens of lines while PortAudio starts.
TEST(QuietAudioLibraries, PortAudioStartsWithoutLibraryChatter) {
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "tandor-no-such-server", 1);
    SilenceAudioLibraryChatter();

    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    const int savedStderr = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    const PaError started = Pa_Initialize();
    if (started == paNoError) {
        Pa_Terminate();
    }
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);

    std::string printed;
    std::rewind(capture);
    for (int ch; (ch = std::fgetc(capture)) != EOF;) {
        printed += static_cast<char>(ch);
    }
    std::fclose(capture);
    EXPECT_EQ(started, paNoError);
    EXPECT_EQ(printed, "");
}
