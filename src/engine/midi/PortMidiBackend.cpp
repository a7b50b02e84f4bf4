/*
 * Forwards each MidiBackend call straight to the PortMidi or PortTime function of the same
 * purpose, adding only a success test for the timer, a guard on stopping it and a quieting step
 * before initialization.
 */
#include "engine/midi/PortMidiBackend.h"

#include "platform/QuietAudioLibraries.h"

PortMidiBackend& PortMidiBackend::instance()
{
    // A function-local static: built on the first call, then shared by every caller.
    static PortMidiBackend backend;
    return backend;
}

bool PortMidiBackend::startTimer(int resolutionMs, PtCallback* callback, void* userData)
{
    // Any PortTime error collapses to false, so the caller sees no error code.
    return Pt_Start(resolutionMs, callback, userData) == ptNoError;
}

void PortMidiBackend::stopTimer()
{
    // PortTime joins its thread without asking whether one was started.
    if (Pt_Started())
        Pt_Stop();
}

PmError PortMidiBackend::initialize()
{
    // Without a sequencer device ALSA would print its failure to the terminal.
    SilenceAudioLibraryChatter();
    return Pm_Initialize();
}
PmError PortMidiBackend::terminate() { return Pm_Terminate(); }
int PortMidiBackend::countDevices() { return Pm_CountDevices(); }
const PmDeviceInfo* PortMidiBackend::deviceInfo(PmDeviceID id) { return Pm_GetDeviceInfo(id); }

PmError PortMidiBackend::openInput(PortMidiStream** stream, PmDeviceID id)
{
    // The driver info, buffer size, time function and its argument are all passed as null or 0,
    // leaving them to PortMidi.
    return Pm_OpenInput(stream, id, nullptr, 0, nullptr, nullptr);
}

PmError PortMidiBackend::setFilter(PortMidiStream* stream, int32_t filters) { return Pm_SetFilter(stream, filters); }
PmError PortMidiBackend::setChannelMask(PortMidiStream* stream, int mask) { return Pm_SetChannelMask(stream, mask); }
PmError PortMidiBackend::poll(PortMidiStream* stream) { return Pm_Poll(stream); }
int PortMidiBackend::read(PortMidiStream* stream, PmEvent* events, int32_t length) { return Pm_Read(stream, events, length); }
PmError PortMidiBackend::close(PortMidiStream* stream) { return Pm_Close(stream); }
