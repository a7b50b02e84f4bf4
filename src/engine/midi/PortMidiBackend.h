// The real PortMidi and PortTime, as the MIDI input host uses them.
#pragma once

#include "engine/midi/MidiBackend.h"

// Each override forwards to one PortMidi or PortTime call, so code written against MidiBackend can
// take another implementation in its place.
class PortMidiBackend : public MidiBackend {
public:
    // The process's one instance.
    static PortMidiBackend& instance();

    // True only when PortTime's timer started; the callback then runs with userData at the given
    // resolution in milliseconds.
    bool startTimer(int resolutionMs, PtCallback* callback, void* userData) override;
    void stopTimer() override;
    PmError initialize() override;
    PmError terminate() override;
    int countDevices() override;
    const PmDeviceInfo* deviceInfo(PmDeviceID id) override;
    PmError openInput(PortMidiStream** stream, PmDeviceID id) override;
    PmError setFilter(PortMidiStream* stream, int32_t filters) override;
    PmError setChannelMask(PortMidiStream* stream, int mask) override;
    PmError poll(PortMidiStream* stream) override;
    int read(PortMidiStream* stream, PmEvent* events, int32_t length) override;
    PmError close(PortMidiStream* stream) override;
};
