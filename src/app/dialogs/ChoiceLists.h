// The lists the main window's choice dialogs offer (output channel pairs,
// MIDI input devices, the companion's MIDI channel) and the multiple-choice
// dialog they share. GUI thread only.
#pragma once

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

class MidiHost;
class wxWindow;

// One text per output pair 0..pairs-1: "%i-%i: %s" with the pair's channels
// (from 1) and its name; empty for a pair without a name.
wxArrayString outputPairChoices(const wxArrayString& pairNames, int pairs);

// The names of every MIDI input device in full, in input-ordinal order.
wxArrayString readMidiInputNames(MidiHost& midiHost);

// "Omni", then "1" to "16".
wxArrayString midiChannelChoices();

// Shows the library's multiple-choice dialog (300 by 300) with `preselected`
// ticked; on OK fills `chosen` and returns wxID_OK, otherwise returns the
// modal result and leaves `chosen` alone.
int chooseSeveral(wxWindow* parent, const wxString& message, const wxString& caption,
                  const wxArrayString& choices, const wxArrayInt& preselected, wxArrayInt& chosen);
