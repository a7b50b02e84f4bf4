#include "app/plugins/DrummerChoiceDialog.h"

#include "app/plugins/KnownPlugins.h"
#include "app/plugins/PluginBundle.h"
#include "app/plugins/PluginCalls.h"
#include "app/plugins/PluginFoldersPrompt.h"
#include "app/shell/HostFrame.h"
#include "app/shell/NativeGlue.h"
#include "app/shell/PluginFolders.h"
#include "engine/host/HostCallback.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// One holder for every probe of every search: probed executables stay
// loaded anyway.
PluginBundle probeBundle;

wxFont smallFont() {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(std::max(6, font.GetPointSize() - 2));
    return font;
}

}  // namespace

wxBEGIN_EVENT_TABLE(DrummerChoiceDialog, wxDialog)
    EVT_BUTTON(wxID_OPEN, DrummerChoiceDialog::OnOpenProject)
    EVT_LISTBOX_DCLICK(DrummerChoiceDialog::ID_DRUMMER_LIST, DrummerChoiceDialog::OnListDoubleClick)
    EVT_KEY_DOWN(DrummerChoiceDialog::OnKeyDown)
wxEND_EVENT_TABLE()

DrummerChoiceDialog::DrummerChoiceDialog(HostFrame* parent, bool withOpenProjectButton)
    : wxDialog(parent, wxID_ANY, "Quillfen tandor", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      frame(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    drummerList = new wxListBox(this, ID_DRUMMER_LIST, wxDefaultPosition, wxSize(200, 120), 0, nullptr,
                                wxLB_SINGLE, wxDefaultValidator, "listBox");
    drummerList->Bind(wxEVT_KEY_DOWN, &DrummerChoiceDialog::OnKeyDown, this);
    bit32OnlyText = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    bit32OnlyText->SetFont(smallFont());
    bit32OnlyText->SetForegroundColour(wxColour(120, 120, 120));

    setAvailableDrummers();
    const bool any32BitOnly = !get32BitOnlyText().empty();

    if (withOpenProjectButton) {
        sizer->Add(new wxButton(this, wxID_OPEN, "Open Project...", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button"),
                   0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 15);
        sizer->Add(new wxStaticText(this, wxID_ANY, "Or select which drummer to use:"), 0,
                   wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    } else {
        sizer->Add(new wxStaticText(this, wxID_ANY, "Add a new drummer:"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    }
    sizer->Add(drummerList, 0, wxALL, 10);
    if (any32BitOnly) {
        auto* heading =
            new wxStaticText(this, wxID_ANY, "The following drummers are available\nin tandor 32-bit mode only:");
        heading->SetFont(smallFont());
        sizer->Add(heading, 0, wxALL, 10);
        sizer->Add(bit32OnlyText, 0, wxLEFT | wxRIGHT, 10);
        auto* link = new wxHyperlinkCtrl(this, wxID_ANY, "How do I switch to 32-bit mode?", wxString(),
                                         wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, "hyperlink");
        wxFont linkFont = smallFont();
        linkFont.SetUnderlined(true);
        link->SetFont(linkFont);
        link->Bind(wxEVT_HYPERLINK, &DrummerChoiceDialog::OnModesLink, this);
        sizer->Add(link, 0, wxALL, 10);
    } else {
        bit32OnlyText->Hide();
    }
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);

    if (!any32BitOnly) {
        while (drummerList->IsEmpty()) {
            wxMessageBox("Couldn't find any drummers. Please select a path.", "Drummer Error", wxOK | wxCENTRE,
                         parent);
            if (!askForPluginFolders(parent, parent ? parent->preferences.get() : nullptr)) {
                break;
            }
            setAvailableDrummers();
        }
    }

    SetSizerAndFit(sizer);
    Centre(wxBOTH);
    drummerList->SetFocus();
    openProjectRequested = false;
}

wxString DrummerChoiceDialog::getSelectedPath() const {
    const int row = drummerList->GetSelection();
    if (row < 0 || static_cast<size_t>(row) >= drummerPaths.size()) {
        return wxString();
    }
    return drummerPaths[row];
}

wxString DrummerChoiceDialog::get32BitOnlyText() const {
    return bit32OnlyText->GetLabel();
}

void DrummerChoiceDialog::setAvailableDrummers() {
    wxArrayString rows;
    drummerPaths.clear();
    wxString bit32Only;
    bool found[kKnownPluginCount] = {};
    wxLogMessage("Searching for compatible VST plug-ins");
    for (const wxString& folder : vstSearchPaths) {
        if (folder.empty()) {
            continue;
        }
        for (int row = 0; row < kKnownPluginCount; ++row) {
            if (found[row]) {
                continue;
            }
            const wxString candidate =
                folder.EndsWith("/") || folder.EndsWith("\\") ? folder + knownPluginFiles[row]
                                                               : folder + "/" + knownPluginFiles[row];
            wxLogMessage("Looking for %s", candidate);
            if (!probeBundle.load(candidate.utf8_str())) {
                wxLogMessage("-- Plug-in not found");
                if (probeBundle.is32BitOnly()) {
                    if (!bit32Only.empty()) {
                        bit32Only += "\n";
                    }
                    bit32Only += knownPluginNames[row];
                    found[row] = true;
                }
                probeBundle.release();
                continue;
            }
            wxLogMessage("-- Found plug-in");
            VstPluginMainProc entry = probeBundle.getMainEntry();
            AEffect* effect = entry ? entry(&HostCallback) : nullptr;
            if (effect) {
                const wxString product = readPluginText(effect, effGetProductString);
                wxLogMessage("-- Found main entry in %s", product);
                rows.Add(product);
                drummerPaths.Add(candidate);
                found[row] = true;
                // Never opened: closing is all it needs.
                dispatchPlugin(effect, effClose);
            }
            probeBundle.release();
        }
    }
    wxLogMessage("Plug-in search finished");
    drummerList->Set(rows);
    if (!rows.empty()) {
        drummerList->SetSelection(0);
    }
    bit32OnlyText->SetLabel(bit32Only);
}

void DrummerChoiceDialog::clickButton(int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(this);
    GetEventHandler()->ProcessEvent(click);
}

void DrummerChoiceDialog::OnOpenProject(wxCommandEvent&) {
    openProjectRequested = true;
    clickButton(wxID_CANCEL);
}

void DrummerChoiceDialog::OnListDoubleClick(wxCommandEvent&) {
    clickButton(wxID_OK);
}

void DrummerChoiceDialog::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_RETURN: clickButton(wxID_OK); break;
        case WXK_ESCAPE: clickButton(wxID_CANCEL); break;
        default: event.Skip(); break;
    }
}

void DrummerChoiceDialog::OnModesLink(wxHyperlinkEvent&) {
    openModesPdf();
}
