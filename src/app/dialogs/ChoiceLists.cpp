/*
 * Builds the string lists that the main window's choice dialogs offer and runs their shared
 * multiple-choice dialog. Row positions carry meaning: a pair's row is its pair index, a MIDI
 * name's row is its input ordinal, and a channel row is its MIDI channel, with 0 for Omni.
 */
#include "app/dialogs/ChoiceLists.h"

#include <memory>
#include <vector>

#include <wx/choicdlg.h>

#include "engine/midi/MidiHost.h"

namespace {

// Longer than any device name PortMidi makes on Linux (ALSA sequencer
// client and port names are at most 64 bytes each), so that names are kept
// whole: the next start finds the devices again by exact name.
constexpr int kMidiNameLength = 1023;

}  // namespace

wxArrayString outputPairChoices(const wxArrayString& pairNames, int pairs)
{
    wxArrayString choices;
    // When fewer names than pairs are given, an empty text keeps each later row at its pair index;
    // pair 0 reads as "1-2: name".
    for (int i = 0; i < pairs; ++i) {
        if (static_cast<size_t>(i) < pairNames.size())
            choices.Add(wxString::Format("%i-%i: %s", 2 * i + 1, 2 * i + 2, pairNames[i]));
        else
            choices.Add(wxEmptyString);
    }
    return choices;
}

wxArrayString readMidiInputNames(MidiHost& midiHost)
{
    wxArrayString names;
    const int count = midiHost.getDeviceCount();
    if (count <= 0)
        return names;
    // `storage` owns one zeroed buffer per device, with room for the terminator; `buffers` is the
    // char* array that the MIDI host writes into.
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char*> buffers;
    for (int i = 0; i < count; ++i) {
        storage.push_back(std::make_unique<char[]>(kMidiNameLength + 1));
        buffers.push_back(storage.back().get());
    }
    const int inputs = midiHost.getInputNames(buffers.data(), kMidiNameLength);
    // Reads only as many names as the host reports, and never past the buffers allocated.
    for (int i = 0; i < inputs && i < count; ++i)
        names.Add(wxString::FromUTF8(buffers[i]));
    return names;
}

wxArrayString midiChannelChoices()
{
    wxArrayString choices;
    choices.Add("Omni");
    for (int channel = 1; channel <= 16; ++channel)
        choices.Add(wxString::Format("%i", channel));
    return choices;
}

int chooseSeveral(wxWindow* parent, const wxString& message, const wxString& caption,
                  const wxArrayString& choices, const wxArrayInt& preselected, wxArrayInt& chosen)
{
    wxMultiChoiceDialog dialog(parent, message, caption, choices, wxCHOICEDLG_STYLE, wxDefaultPosition);
    dialog.SetSelections(preselected);
    dialog.SetMinSize(wxSize(300, 300));
    dialog.SetSize(wxSize(300, 300));
    const int result = dialog.ShowModal();
    if (result == wxID_OK)
        chosen = dialog.GetSelections();
    return result;
}
