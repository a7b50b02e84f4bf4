// The drummer window's calls into the mixer area: its mixer button, its
// output-channel mixer and the drummer mixer. Until the mixer windows exist
// the button strip is a plain 35-high window and nothing else is done.
#include "app/plugins/DrumWindow.h"

void DrumWindow::createMixerButton() {
    buttonStrip = new wxWindow(this, ID_MIXER_BUTTON, wxDefaultPosition, wxSize(150, 35), 0, "panel");
    buttonStrip->SetMinSize(wxSize(150, 35));
}

void DrumWindow::setMixerButtonWidth(int width) {
    buttonStrip->SetMinSize(wxSize(width, 35));
}

void DrumWindow::createVellmarkMixer() {}

void DrumWindow::showVellmarkMixer() {}

void DrumWindow::vellmarkEnableRoutes(const bool*, int) {}

void DrumWindow::tellMixerMidiChannel() {}
