/*
 * Builds the modal drummer picker and fills it by probing. The constructor creates the list and
 * three grey texts, then calls setAvailableDrummers, which loads each known plug-in file from each
 * search folder into the shared probeBundle, gated by the main window's mayLoadBundle. It lists
 * the product names, with their paths kept in drummerPaths at the same index, and collects the
 * refused, GTK 2 and 32-bit-only cases as text lines. Which headings are shown depends on whether
 * those labels came back empty. Buttons, keys and double clicks end the modal loop through
 * clickButton, and getSelectedPath prefers a file picked with "Other Drummer..." over the list
 * row.
 */
#include "app/plugins/DrummerChoiceDialog.h"

#include "app/plugins/KnownPlugins.h"
#include "app/plugins/PluginBundle.h"
#include "app/plugins/PluginCalls.h"
#include "app/plugins/PluginFoldersPrompt.h"
#include "app/plugins/PluginTrustQuestion.h"
#include "app/plugins/VstPluginScan.h"
#include "app/shell/HostFrame.h"
#include "app/shell/NativeGlue.h"
#include "app/shell/DeskPlaces.h"
#include "app/shell/PluginFolders.h"
#include "platform/Bundle.h"
#include "platform/FileNameCase.h"

#include <wx/button.h>
#include <wx/filedlg.h>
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

// Two points below the default GUI font, never under 6: a 9-point default gives 7, a 7-point
// default gives 6 rather than 5.
wxFont smallFont() {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(std::max(6, font.GetPointSize() - 2));
    return font;
}

// Starts with an empty label; setAvailableDrummers fills it later, and the constructor decides
// from that label whether the block is shown at all.
wxStaticText* greyNames(wxWindow* parent) {
    auto* text = new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    text->SetFont(smallFont());
    text->SetForegroundColour(wxColour(120, 120, 120));
    return text;
}

// A newline goes only between lines, so the first entry has none in front: "" becomes "A", then
// "A\nB".
void appendLine(wxString& text, const wxString& line) {
    if (!text.empty()) {
        text += "\n";
    }
    text += line;
}

}  // namespace

wxBEGIN_EVENT_TABLE(DrummerChoiceDialog, wxDialog)
    EVT_BUTTON(wxID_OPEN, DrummerChoiceDialog::OnOpenProject)
    EVT_BUTTON(DrummerChoiceDialog::ID_OTHER_DRUMMER, DrummerChoiceDialog::OnOtherDrummer)
    EVT_LISTBOX_DCLICK(DrummerChoiceDialog::ID_DRUMMER_LIST, DrummerChoiceDialog::OnListDoubleClick)
    EVT_KEY_DOWN(DrummerChoiceDialog::OnKeyDown)
wxEND_EVENT_TABLE()

DrummerChoiceDialog::DrummerChoiceDialog(HostFrame* parent, bool withOpenProjectButton)
    : wxDialog(parent ? parent->promptParent() : nullptr, wxID_ANY, "Quillfen tandor", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      frame(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    drummerList = new wxListBox(this, ID_DRUMMER_LIST, wxDefaultPosition, wxSize(200, 120), 0, nullptr,
                                wxLB_SINGLE, wxDefaultValidator, "listBox");
    drummerList->Bind(wxEVT_KEY_DOWN, &DrummerChoiceDialog::OnKeyDown, this);
    bit32OnlyText = greyNames(this);
    gtk2Text = greyNames(this);
    leftOutText = greyNames(this);

    // Must run after the list and the three texts exist, since it sets all of them; the three
    // flags below are read back from the labels it sets.
    setAvailableDrummers();
    const bool any32BitOnly = !get32BitOnlyText().empty();
    const bool anyGtk2 = !getGtk2Text().empty();
    const bool anyLeftOut = !getLeftOutText().empty();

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
    // Added to the layout always; its visibility is settled only after the folder loop, once the
    // list's final contents are known.
    emptyHint = new wxStaticText(this, wxID_ANY, "No known drummer found: \"Other Drummer...\" loads any VST 2.x drummer.",
                                 wxDefaultPosition, wxDefaultSize, 0, "emptyHint");
    emptyHint->SetFont(smallFont());
    sizer->Add(emptyHint, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 10);
    sizer->Add(new wxButton(this, ID_OTHER_DRUMMER, "Other Drummer...", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button"),
               0, wxLEFT | wxRIGHT | wxALIGN_CENTER_HORIZONTAL, 10);
    // A text whose block is left out is never added to the sizer; hiding it keeps the child from
    // being drawn at its default position.
    if (anyLeftOut) {
        auto* heading = new wxStaticText(this, wxID_ANY,
                                         "Left out, as other users of this computer\ncan change them, or what they load could\nnot be checked in time:");
        heading->SetFont(smallFont());
        sizer->Add(heading, 0, wxALL, 10);
        sizer->Add(leftOutText, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    } else {
        leftOutText->Hide();
    }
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
    if (anyGtk2) {
        auto* heading =
            new wxStaticText(this, wxID_ANY, "The following drummers use GTK 2\nand cannot run inside tandor:");
        heading->SetFont(smallFont());
        sizer->Add(heading, 0, wxALL, 10);
        sizer->Add(gtk2Text, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    } else {
        gtk2Text->Hide();
    }
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);

    // The folders are asked for only when they hold no VST 2.x plug-in at
    // all; the musician's own drummers are reached with "Other Drummer...".
    if (!any32BitOnly && !anyGtk2 && !anyLeftOut && drummerList->IsEmpty() && !PluginFoldersHoldVstPlugin()) {
        // Repeats the search after each folder choice until the list holds a drummer; declining
        // the folder prompt ends the loop with the list still empty.
        while (drummerList->IsEmpty()) {
            wxMessageBox("Couldn't find any drummers. Please select a path.", "Drummer Error", wxOK | wxCENTRE,
                         GetParent());
            if (!askForPluginFolders(GetParent(), parent ? parent->preferences.get() : nullptr)) {
                break;
            }
            setAvailableDrummers();
        }
    }

    // An empty list here means no drummer was found or the user gave up on the folders.
    emptyHint->Show(drummerList->IsEmpty());
    SetSizerAndFit(sizer);
    if (frame)
        PlaceBelowMenus(*frame, *this);
    else
        Centre(wxBOTH);
    drummerList->SetFocus();
    openProjectRequested = false;
}

// otherPath is set only by OnOtherDrummer, so a picked file wins over any row still selected in
// the list.
wxString DrummerChoiceDialog::getSelectedPath() const {
    if (!otherPath.empty()) {
        return otherPath;
    }
    const int row = drummerList->GetSelection();
    // Also catches wxNOT_FOUND (-1) when nothing is selected; rows and drummerPaths are appended
    // together, so a valid row indexes its own path.
    if (row < 0 || static_cast<size_t>(row) >= drummerPaths.size()) {
        return wxString();
    }
    return drummerPaths[row];
}

wxString DrummerChoiceDialog::get32BitOnlyText() const {
    return bit32OnlyText->GetLabel();
}

wxString DrummerChoiceDialog::getGtk2Text() const {
    return gtk2Text->GetLabel();
}

// Read back with GetLabelText to match SetLabelText, so '&' in a path stays as it is.
wxString DrummerChoiceDialog::getLeftOutText() const {
    return leftOutText->GetLabelText();
}

void DrummerChoiceDialog::setAvailableDrummers() {
    wxArrayString rows;
    drummerPaths.clear();
    wxString bit32Only;
    wxString gtk2;
    wxString leftOut;
    // One flag per known plug-in: once it is listed, or reported as GTK 2 or 32-bit-only, later
    // folders skip it, so the earliest folder in vstSearchPaths wins.
    bool found[kKnownPluginCount] = {};
    // Probing runs the bundle's code: it passes the main window's check
    // first. Without a main window nothing is trusted.
    bool refused = false;
    // Records whether the check refused the bundle; load fails in that case, and refused tells
    // that failure apart from a missing or broken file.
    const PluginBundle::LoadCheck mayProbe = [this, &refused](const Bundle& opened) {
        refused = !(frame && frame->mayLoadBundle(opened));
        return !refused;
    };
    wxLogMessage("Searching for compatible VST plug-ins");
    for (const wxString& folder : vstSearchPaths) {
        if (folder.empty()) {
            continue;
        }
        for (int row = 0; row < kKnownPluginCount; ++row) {
            if (found[row]) {
                continue;
            }
            // "/plugins" gets a "/" before the file name; "/plugins/" or a path ending in a
            // backslash gets none.
            const wxString separator = folder.EndsWith("/") || folder.EndsWith("\\") ? "" : "/";
            // The bundle as it is spelt in the folder, whatever its case.
            const auto onDisk = FindNameIgnoringCase(std::string(folder.utf8_str()),
                                                     std::string(knownPluginFiles[row].utf8_str()));
            const wxString candidate =
                folder + separator + (onDisk ? wxString::FromUTF8(*onDisk) : knownPluginFiles[row]);
            wxLogMessage("Looking for %s", candidate);
            // Reset before each candidate, since the check runs only when load gets that far; a
            // missing file never calls it.
            refused = false;
            // A name not found in the folder skips loading entirely and is reported as not found.
            if (!onDisk || !probeBundle.load(std::string(candidate.utf8_str()), mayProbe)) {
                wxLogMessage(refused ? "-- Plug-in left out: others can change it" : "-- Plug-in not found");
                // Failures are sorted in order: refused, then GTK 2, then 32-bit-only; any other
                // failure is neither listed nor marked found, so the next folder is still tried.
                if (refused) {
                    // Not marked found: a later folder may hold one to list.
                    appendLine(leftOut, PathForQuestion(std::string(candidate.utf8_str())));
                } else if (probeBundle.usesGtk2()) {
                    appendLine(gtk2, knownPluginNames[row]);
                    found[row] = true;
                } else if (probeBundle.is32BitOnly()) {
                    appendLine(bit32Only, knownPluginNames[row]);
                    found[row] = true;
                }
                // Every probe is released before the next candidate, whether it loaded or not.
                probeBundle.release();
                continue;
            }
            wxLogMessage("-- Found plug-in");
            // An entry that throws made no instance to list.
            bool threw = false;
            // A null instance, from a failing or throwing entry, lists nothing and leaves the
            // plug-in unmarked for later folders.
            AEffect* effect = callMainEntry(probeBundle.getMainEntry(), knownPluginNames[row].utf8_str(), threw);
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
    // Set replaces the previous rows; selecting the first row means OK returns a path without a
    // click.
    drummerList->Set(rows);
    if (!rows.empty()) {
        drummerList->SetSelection(0);
    }
    bit32OnlyText->SetLabel(bit32Only);
    gtk2Text->SetLabel(gtk2);
    // Paths as they are: an '&' in one is no mnemonic.
    leftOutText->SetLabelText(leftOut);
}

// The event is processed at once by this dialog's handlers; wxDialog's own handling of wxID_OK and
// wxID_CANCEL ends the modal loop with that id.
void DrummerChoiceDialog::clickButton(int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(this);
    GetEventHandler()->ProcessEvent(click);
}

// Set before the cancel, so the caller sees wxID_CANCEL and then finds the flag true.
void DrummerChoiceDialog::OnOpenProject(wxCommandEvent&) {
    openProjectRequested = true;
    clickButton(wxID_CANCEL);
}

void DrummerChoiceDialog::OnListDoubleClick(wxCommandEvent&) {
    clickButton(wxID_OK);
}

// Also bound on the list, so Return and Escape work while it has focus; other keys go on to normal
// processing.
void DrummerChoiceDialog::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_RETURN: clickButton(wxID_OK); break;
        case WXK_ESCAPE: clickButton(wxID_CANCEL); break;
        default: event.Skip(); break;
    }
}

void DrummerChoiceDialog::OnOtherDrummer(wxCommandEvent&) {
    // Left empty when every folder is empty, and the file dialog then opens in its default
    // directory.
    wxString start;
    for (const wxString& folder : vstSearchPaths) {
        if (!folder.empty()) {
            start = folder;
            break;
        }
    }
    wxFileDialog picker(this, "Choose a VST 2.x drummer", start, wxString(),
                        "VST 2.x plug-ins (*.so)|*.so;*.SO|All files|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    FitFileSelector(picker);
    // A cancelled or empty pick leaves otherPath and the dialog unchanged.
    if (picker.ShowModal() != wxID_OK || picker.GetPath().empty()) {
        return;
    }
    // Stored as a bundle path: the picked file is mapped to its bundle when it is the executable
    // inside one.
    otherPath = wxString::FromUTF8(BundleOfExecutable(std::string(picker.GetPath().utf8_str())));
    if (frame)
        frame->rememberUserPickedPlugin(otherPath);
    clickButton(wxID_OK);
}

// Without a main window the modes document is opened directly.
void DrummerChoiceDialog::OnModesLink(wxHyperlinkEvent&) {
    if (frame)
        frame->openModesDocument();
    else
        openModesPdf();
}
