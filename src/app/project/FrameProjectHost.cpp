// The parts of the program's ProjectHost that reach the engine, the main
// window and its Controller menu. The child windows' parts are in
// FrameProjectWindows.cpp.
#include "app/project/FrameProjectHost.h"

#include "app/shell/CommandIds.h"
#include "app/shell/HostFrame.h"
#include "engine/drumkit/PS3DrumKit.h"
#include "engine/host/tandorHost.h"

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

void FrameProjectHost::showMessage(const std::string& caption, const std::string& text) {
    // Modal, parented to the frame's prompt parent.
    wxMessageDialog box(frame_.promptParent(), wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxCENTRE);
    box.ShowModal();
}

// The text is passed as an argument to "%s", so a '%' inside it is shown literally and not read as
// a format directive.
void FrameProjectHost::logError(const std::string& text) { wxLogError("%s", wxString::FromUTF8(text)); }

// Without an engine these report defaults: 120 bpm here, and the first hi-hat preset below.
double FrameProjectHost::tempo() { return frame_.host ? frame_.host->getTempo() : 120.0; }

int FrameProjectHost::hiHatPreset() { return frame_.host ? frame_.host->hiHatPreset.load() : 100; }

bool FrameProjectHost::ccOffsetChecked() {
    return frame_.controllerMenu && frame_.controllerMenu->IsChecked(ID_CONTROLLER_CC_OFFSET);
}

bool FrameProjectHost::leftFlipChecked() {
    return frame_.controllerMenu && frame_.controllerMenu->IsChecked(ID_CONTROLLER_FLIP);
}

// Dereferences host without a check, so callers need an engine.
MetronomeListener& FrameProjectHost::metronome() { return *frame_.host; }

void FrameProjectHost::setTempo(double bpm) {
    if (frame_.host)
        frame_.host->setTempo(bpm);
    // The shown tempo is refreshed even when no engine took the value.
    showTempo();
}

void FrameProjectHost::setHiHatPreset(int preset) {
    // Values outside 100–102 are ignored.
    if (preset >= 100 && preset <= 102)  // the three hi-hat presets; 103 and 104 are toggles
        frame_.setController(preset);
}

void FrameProjectHost::setCcOffset(bool on) {
    if (!frame_.controllerMenu)
        return;
    // The item is ticked first, and then setController runs with that item's id.
    frame_.controllerMenu->Check(ID_CONTROLLER_CC_OFFSET, on);
    frame_.setController(ID_CONTROLLER_CC_OFFSET);
}

void FrameProjectHost::setLeftFlip(bool on) {
    if (frame_.controllerMenu)
        frame_.controllerMenu->Check(ID_CONTROLLER_FLIP, on);
    // The drum kit is told directly; the menu tick alone does not reach it.
    if (frame_.drumKit)
        frame_.drumKit->setLeftFlip(on);
}

void FrameProjectHost::showMainWindow() { frame_.Show(true); }

void FrameProjectHost::fitDrummerWindow(int slot) { frame_.sizeWindow(slot); }
