// The drummer window's calls into the mixer area: its mixer button, its
// output-channel mixer and the drummer mixer.
#include "app/plugins/DrumWindow.h"

#include "app/mixer/MixerButton.h"
#include "app/mixer/MixerWindow.h"
#include "app/mixer/VellmarkMixer.h"

namespace {

constexpr int kInitialButtonWidth = 150;

}  // namespace

void DrumWindow::createMixerButton() {
    mixerButton = new MixerButton(this, ID_MIXER_BUTTON, kInitialButtonWidth);
    buttonStrip = mixerButton;
}

void DrumWindow::setMixerButtonWidth(int width) {
    mixerButton->setWidth(width);
}

void DrumWindow::createVellmarkMixer() {
    vellmarkMixer = new VellmarkMixer(this, host, effect, slot);
}

void DrumWindow::showVellmarkMixer() {
    vellmarkMixer->Show();
    vellmarkMixer->Centre(wxBOTH);
    vellmarkMixer->Raise();
}

void DrumWindow::vellmarkEnableRoutes(const bool* pairs, int count) {
    vellmarkMixer->enableRoutes(pairs, count);
}

void DrumWindow::tellMixerMidiChannel() {
    if (mixer)
        mixer->setMidiChannel(slot, midiChannel);
}
