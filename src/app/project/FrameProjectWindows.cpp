// The parts of the program's ProjectHost that reach the child windows (the
// drummer mixer and its strips, the drummer windows with their plug-ins and
// output-channel mixers, the companion window). Until those windows exist in
// the program they describe nothing and set nothing: a project's drummers
// then count as not set up (so its file is not made the current project),
// and a save refuses to go on while windows are loaded that it cannot
// describe.
#include "app/project/FrameProjectHost.h"

#include "app/shell/HostFrame.h"

bool FrameProjectHost::describesEverything() {
    for (const auto& window : frame_.drumWindows)
        if (window.load() != nullptr)
            return false;
    return frame_.plkWindow == nullptr;
}

float FrameProjectHost::masterVolume() { return 1.0f; }

void FrameProjectHost::mixerPosition(int& x, int& y) { x = y = 0; }

bool FrameProjectHost::drummerState(int, DrummerState&) { return false; }

bool FrameProjectHost::companionState(CompanionState&) { return false; }

void FrameProjectHost::showTempo() {}

void FrameProjectHost::setMasterVolume(float) {}

void FrameProjectHost::setMasterFaderPosition(int) {}

LoadedDrummer FrameProjectHost::loadDrummer(std::string&) { return nullptr; }

void FrameProjectHost::setDrummerChunk(LoadedDrummer, const std::string&) {}

int FrameProjectHost::addDrummer(LoadedDrummer, const std::string&) { return -1; }

void FrameProjectHost::discardDrummer(LoadedDrummer) {}

void FrameProjectHost::setDrummerVolume(int, float) {}

void FrameProjectHost::setDrummerFaderPosition(int, int) {}

void FrameProjectHost::setDrummerSolo(int, bool) {}

void FrameProjectHost::setDrummerMute(int, bool) {}

void FrameProjectHost::setDrummerMidiDevices(int, const std::vector<std::string>&) {}

void FrameProjectHost::moveDrummerWindow(int, int, int) {}

void FrameProjectHost::minimiseDrummerWindow(int) {}

void FrameProjectHost::setDrummerMidiChannel(int slot, int channel) { frame_.setDrummerMidiChannel(slot, channel); }

void FrameProjectHost::showDrummerWindow(int slot, bool shown) {
    if (shown)
        frame_.showDrummer(slot);
    else
        frame_.hideDrummer(slot);
}

bool FrameProjectHost::drummerHasVellmarkMixer(int) { return false; }

void FrameProjectHost::setVellmarkVolume(int, int, float) {}

void FrameProjectHost::setVellmarkFaderPosition(int, int, int) {}

void FrameProjectHost::setVellmarkSolo(int, int, bool) {}

void FrameProjectHost::setVellmarkMute(int, int, bool) {}

void FrameProjectHost::setVellmarkRoute(int, int, int) {}

void FrameProjectHost::setVellmarkPan(int, int, int, bool) {}

bool FrameProjectHost::startCompanion() {
    frame_.startPLinker();
    return frame_.plkWindow != nullptr;
}

void FrameProjectHost::moveCompanionWindow(int, int) {}

void FrameProjectHost::minimiseCompanionWindow() {}

void FrameProjectHost::showCompanionWindow(bool) {}

void FrameProjectHost::setCompanionMidiChannel(int) {}

void FrameProjectHost::setCompanionChunk(const std::string&) {}

void FrameProjectHost::moveMixerWindow(int, int) {}

void FrameProjectHost::minimiseMixerWindow() {}
