// The loaders' calls into the drummer mixer window: a strip appears with a
// drummer and goes with it. Nothing happens without a mixer window.
#pragma once

#include <wx/arrstr.h>

class MixerWindow;

// A strip for drummer `slot` of `kind`, with the MIDI devices in use.
void addMixerChannel(MixerWindow* mixer, int slot, int kind, const wxArrayString& midiDevices);
void removeMixerChannel(MixerWindow* mixer, int slot);
