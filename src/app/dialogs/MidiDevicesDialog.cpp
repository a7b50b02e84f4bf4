/*
 * Runs the MIDI input choice: it checks that devices exist, ticks the inputs already open and has
 * the MIDI host open the ticked ones.
 */
#include "app/dialogs/MidiDevicesDialog.h"

#include <wx/msgdlg.h>

#include "app/dialogs/ChoiceLists.h"
#include "engine/midi/MidiHost.h"

namespace {

void midiError(wxWindow* parent, const char* message)
{
    wxMessageBox(message, "MIDI Error", wxOK | wxCENTRE, parent);
}

}  // namespace

bool chooseMidiDevices(wxWindow* parent, MidiHost& midiHost, wxArrayString& deviceNames)
{
    if (midiHost.getDeviceCount() <= 0) {
        midiError(parent, "No MIDI device available.");
        return false;
    }
    const wxArrayString inputs = readMidiInputNames(midiHost);
    if (inputs.empty()) {
        midiError(parent, "No MIDI IN device available.");
        return false;
    }
    wxArrayInt open;
    // Ordinals outside the listed inputs are left unticked rather than passed to the dialog.
    for (int ordinal : midiHost.openedInputs)
        if (ordinal >= 0 && static_cast<size_t>(ordinal) < inputs.size())
            open.Add(ordinal);

    wxArrayInt chosen;
    if (chooseSeveral(parent, "Choose MIDI IN devices:\n", "MIDI Devices", inputs, open, chosen) != wxID_OK)
        return false;

    deviceNames.Clear();
    if (!chosen.empty()) {
        if (midiHost.openNewDevice(chosen)) {
            // Each chosen row is an input ordinal, because readMidiInputNames lists names in
            // ordinal order, so the row indexes `inputs` directly.
            for (int ordinal : chosen)
                deviceNames.Add(inputs[ordinal]);
        } else {
            midiError(parent, "Could not set all selected MIDI devices.");
        }
    }
    return true;
}
