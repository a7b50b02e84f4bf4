// What the drummer mixer window asks of the main window: showing, hiding
// and removing drummers and choosing their MIDI input. The main window
// answers these; tests put a recorder in its place.
#pragma once

class MixerWindowHost {
public:
    // GUI thread, all of them; slot 0..11.
    virtual void showDrummer(int slot) = 0;
    virtual void hideDrummer(int slot) = 0;
    // Unloads the drummer; the main window then calls removeChannel(slot).
    virtual void closeDrummer(int slot) = 0;
    // channel 0 (omni) to 16.
    virtual void setDrummerMidiChannel(int slot, int channel) = 0;
    // device -1: every device.
    virtual void setDrummerMidiDevice(int slot, int device, bool on) = 0;

protected:
    ~MixerWindowHost() = default;
};
