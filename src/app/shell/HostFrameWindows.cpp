// The main window's calls into the windows of the other areas (the drummer
// mixer, the drummer windows, the start-up chooser). Until those windows
// exist these do nothing: no mixer window is made, no chooser is shown.
#include "app/shell/HostFrame.h"

void HostFrame::createMixerWindow() { mixerWindow = nullptr; }

wxWindow* HostFrame::mixerFrame() const { return nullptr; }

void HostFrame::showMixerWindow() {}

int HostFrame::mixerDrummerCount() const { return drummerCount; }

void HostFrame::mixerStopForClose() {}

void HostFrame::mixerApplyTempo() {}

wxWindow* HostFrame::windowOf(DrumWindow*) { return nullptr; }

void HostFrame::drumFit(DrumWindow*) {}

void HostFrame::drumSetMidiChannel(DrumWindow*, int) {}

void HostFrame::drumEnableRoutes(DrumWindow*, const bool*, int) {}

void HostFrame::drumClose(DrumWindow*) {}

void HostFrame::drumForwardLevel(DrumWindow*, int, float, float) {}

bool HostFrame::runChooser(bool, wxString& chosenPath, bool& openRequested) {
    chosenPath.clear();
    openRequested = false;
    return false;
}

void HostFrame::cancelChooser() {}

void HostFrame::loadChosenDrummer(wxString) {}
