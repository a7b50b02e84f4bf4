// The MIDI devices command's dialog: the user ticks the MIDI inputs to use.
// GUI thread only.
#pragma once

#include <wx/arrstr.h>

class MidiHost;
class wxWindow;

// Offers every input device of `midiHost` (names in full, the open ones
// ticked). On OK the list `deviceNames` is emptied and, when some were
// ticked and all of them open, holds their names in order; a failure to
// open them says so and leaves the list empty; nothing ticked opens and
// closes nothing. With no device, or no input device, says so instead.
// True when the user confirmed the dialog (the list must be handed on).
bool chooseMidiDevices(wxWindow* parent, MidiHost& midiHost, wxArrayString& deviceNames);
