// The drummer mixer window's calls answered by the program's main window.
#pragma once

#include "app/mixer/MixerWindowHost.h"

class HostFrame;

class MainWindowCalls : public MixerWindowHost {
public:
    explicit MainWindowCalls(HostFrame* mainWindow) : mainWindow_(mainWindow) {}

    void showDrummer(int slot) override;
    void hideDrummer(int slot) override;
    void closeDrummer(int slot) override;
    void setDrummerMidiChannel(int slot, int channel) override;
    void setDrummerMidiDevice(int slot, int device, bool on) override;

private:
    HostFrame* mainWindow_;
};
