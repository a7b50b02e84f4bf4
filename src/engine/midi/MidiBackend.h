// The PortMidi and PortTime calls the MIDI input host makes, behind one
// interface: the program goes through PortMidiBackend, tests through a
// scripted stand-in (no MIDI device can exist on a test machine).
#pragma once

#include <portmidi.h>
#include <porttime.h>

class MidiBackend {
public:
    virtual ~MidiBackend() = default;

    // Pt_Start: calls `callback` every `resolutionMs` on a timer thread; true on success.
    virtual bool startTimer(int resolutionMs, PtCallback* callback, void* userData) = 0;
    // Pt_Stop when the timer runs; returns after the timer thread has ended.
    virtual void stopTimer() = 0;
    virtual PmError initialize() = 0;                       // Pm_Initialize
    virtual PmError terminate() = 0;                        // Pm_Terminate
    virtual int countDevices() = 0;                         // Pm_CountDevices
    virtual const PmDeviceInfo* deviceInfo(PmDeviceID id) = 0;   // Pm_GetDeviceInfo; null when no device
    // Pm_OpenInput with no driver info, PortMidi's default buffer and PortTime's clock.
    virtual PmError openInput(PortMidiStream** stream, PmDeviceID id) = 0;
    virtual PmError setFilter(PortMidiStream* stream, int32_t filters) = 0;   // Pm_SetFilter
    virtual PmError setChannelMask(PortMidiStream* stream, int mask) = 0;     // Pm_SetChannelMask
    virtual PmError poll(PortMidiStream* stream) = 0;       // Pm_Poll: 1 when input waits
    virtual int read(PortMidiStream* stream, PmEvent* events, int32_t length) = 0;   // Pm_Read
    virtual PmError close(PortMidiStream* stream) = 0;      // Pm_Close
};
