/*
 * Maps a channel choice to the engine's bit mask and asks the user for a channel from a modal
 * list.
 */
#include "app/plugins/MidiChannelChoice.h"

#include <wx/arrstr.h>
#include <wx/choicdlg.h>

std::uint16_t midiChannelMask(int channel) {
    if (channel >= 1 && channel <= 16) {
        // Channel 3 gives 1 << 2 = 0x0004.
        return static_cast<std::uint16_t>(1u << (channel - 1));
    }
    return 0xFFFF;
}

bool askMidiChannel(wxWindow* parent, const wxString& caption, int current, int& chosen) {
    wxArrayString entries;
    entries.Add("Omni");
    for (int channel = 1; channel <= 16; ++channel) {
        entries.Add(wxString::Format("%i", channel));
    }
    wxSingleChoiceDialog dialog(parent, "Select MIDI IN channel:\n", caption, entries);
    // "Omni" sits at index 0, so each list index equals its channel number.
    dialog.SetSelection(current >= 1 && current <= 16 ? current : 0);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    // The index is the channel itself: 0 for Omni, 1..16 otherwise.
    chosen = dialog.GetSelection();
    return true;
}
