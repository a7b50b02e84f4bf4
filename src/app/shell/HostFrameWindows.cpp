// The main window's calls into the windows of the other areas: the drummer
// mixer, the drummer windows and the start-up chooser.
#include "app/shell/HostFrame.h"

#include "app/mixer/MixerWindow.h"
#include "app/mixer/VellmarkMixer.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/plugins/PlkWindow.h"
#include "app/plugins/PluginBundle.h"
#include "app/plugins/PluginCalls.h"
#include "app/shell/DeskPlaces.h"
#include "app/shell/ToolbarWindow.h"
#include "engine/host/tandorHost.h"

#include <wx/timer.h>

#include <memory>

namespace {

constexpr int kChooserRaiseDelayMs = 300;

}  // namespace

void HostFrame::createMixerWindow() {
    mixerWindow = nullptr;
    // The mixer writes every fader and mute straight into the engine: there
    // is nothing for it to do without one.
    if (!host)
        return;
    mixerWindow = new MixerWindow(this, "Mixer", host);
    host->setMixerListener(mixerWindow);
    // The engine counts on the audio thread what plug-ins do wrong there
    // (non-finite samples, MIDI it had no room for, unsupported host
    // calls); the log lines are written here. The mixer's own tick paints
    // the meters after this handler lets the event go on.
    mixerWindow->Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
        if (host)
            host->reportAudioThreadFaults();
        event.Skip();
    });
    mixerWindow->Layout();
    // Placed when shown: below the menus, which are not built yet.

}

wxWindow* HostFrame::mixerFrame() const { return mixerWindow; }

void HostFrame::showMixerWindow() {
    if (!mixerWindow)
        return;
    // At the left, below the menus and the toolbar window.
    mixerWindow->Move(DeskWorkArea().GetLeft(), BelowMenus(*this));
    mixerWindow->Show();
}

int HostFrame::mixerDrummerCount() const {
    return mixerWindow ? mixerWindow->getChannelCount() : drummerCount;
}

void HostFrame::mixerStopForClose() {
    // Without its tick the mixer neither paints nor carries out a pending
    // Delete: the drummer windows it would reach are about to go.
    if (mixerWindow)
        mixerWindow->stopTimer();
}

void HostFrame::mixerApplyTempo() {
    if (mixerWindow)
        mixerWindow->applyTempo();
}

wxWindow* HostFrame::windowOf(DrumWindow* window) { return window; }

wxWindow* HostFrame::windowOf(PlkWindow* window) { return window; }

wxWindow* HostFrame::windowOf(ToolbarWindow* window) { return window; }

void HostFrame::drumFit(DrumWindow* window) { window->fitToEditor(); }

void HostFrame::drumSetMidiChannel(DrumWindow* window, int channel) { window->setMidiChannel(channel); }

void HostFrame::drumEnableRoutes(DrumWindow* window, const bool* pairs, int count) {
    window->enableRoutes(pairs, count);
}

bool HostFrame::drumClose(DrumWindow* window) { return window->closePlugin(); }

void HostFrame::drumForwardLevel(DrumWindow* window, int channel, float left, float right) {
    // Audio thread. The output mixer was made with the window, before the
    // window was entered in drumWindows; whether it is shown comes from its
    // own atomic mirror, never from the toolkit.
    VellmarkMixer* mixer = window->getVellmarkMixer();
    if (mixer && mixer->isShownForLevels())
        mixer->setLevel(channel, left, right);
}

bool HostFrame::runChooser(bool withOpenButton, wxString& chosenPath, bool& openRequested) {
    chosenPath.clear();
    openRequested = false;
    DrummerChoiceDialog dialog(this, withOpenButton);
    chooser = &dialog;
    // At start-up the window manager may still be placing the main window,
    // shown a moment before, and put it over the chooser: bring the chooser
    // to the front again once that has settled.
    wxTimer raiseLater(&dialog);
    dialog.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) { dialog.Raise(); }, raiseLater.GetId());
    raiseLater.StartOnce(kChooserRaiseDelayMs);
    const bool chosen = dialog.ShowModal() == wxID_OK;
    raiseLater.Stop();
    chooser = nullptr;
    if (chosen)
        chosenPath = dialog.getSelectedPath();
    else
        openRequested = dialog.isOpenProjectRequested();
    return chosen;
}

void HostFrame::cancelChooser() {
    if (chooser && chooser->IsModal())
        chooser->EndModal(wxID_CANCEL);
}

void HostFrame::loadChosenDrummer(wxString path) {
    auto bundle = std::make_unique<PluginBundle>();
    AEffect* effect = loadDrummer(path, bundle.get());
    if (!effect)
        return;  // the holder is empty and the user has been told
    const int slot = addDrummer(effect, path, bundle.get());
    if (slot < 0) {
        // No slot took it: the instance was opened but never got an editor.
        dispatchPlugin(effect, effClose);
        bundle->release();
        return;
    }
    // The drummer window owns the holder from now on.
    bundle.release();
    showDrummer(slot);
}
