// A drummer's strip in the drummer mixer, made and removed with it.
#include "app/plugins/MixerCalls.h"

#include "app/mixer/MixerWindow.h"

void addMixerChannel(MixerWindow* mixer, int slot, int kind, const wxArrayString& midiDevices) {
    if (!mixer)
        return;
    mixer->addChannel(slot, kind);
    mixer->setMidiDevices(slot, midiDevices);
}

void removeMixerChannel(MixerWindow* mixer, int slot) {
    if (mixer)
        mixer->removeChannel(slot);
}
