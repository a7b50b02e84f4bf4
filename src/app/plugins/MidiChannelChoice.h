// The MIDI input channel of a plug-in window: 0 = every channel ("Omni"),
// 1..16 one channel. GUI thread.
#pragma once

#include <wx/string.h>

#include <cstdint>

class wxWindow;

// The engine's channel mask (bit n = channel n + 1): one bit for 1..16,
// 0xFFFF for every other value, 0 included.
std::uint16_t midiChannelMask(int channel);

// The modal channel list ("Omni", "1" .. "16") with `current` preselected
// when it is 1..16, else "Omni". True with the chosen entry index (0..16)
// on OK; false on Cancel.
bool askMidiChannel(wxWindow* parent, const wxString& caption, int current, int& chosen);
