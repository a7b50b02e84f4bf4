/*
 * Forwards each mixer-window request for a drummer slot, unchanged, to the main HostFrame.
 */
#include "app/mixer/MainWindowCalls.h"

#include "app/shell/HostFrame.h"

void MainWindowCalls::showDrummer(int slot) {
    mainWindow_->showDrummer(slot);
}

void MainWindowCalls::hideDrummer(int slot) {
    mainWindow_->hideDrummer(slot);
}

void MainWindowCalls::closeDrummer(int slot) {
    mainWindow_->closeDrummer(slot);
}

void MainWindowCalls::setDrummerMidiChannel(int slot, int channel) {
    mainWindow_->setDrummerMidiChannel(slot, channel);
}

void MainWindowCalls::setDrummerMidiDevice(int slot, int device, bool on) {
    mainWindow_->setDrummerMidiDevice(slot, device, on);
}
