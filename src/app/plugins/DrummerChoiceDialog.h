// The modal dialog in which the user picks the drummer to load: every known
// drummer bundle in every plug-in folder (its name matched whatever its
// letter case) is opened, asked for its product name and closed again; those
// that load are listed, those built only for 32-bit or on GTK 2 are named
// below the list, and so are those the main window's check refuses (others
// can change them), which are never loaded. When the folders hold no VST
// 2.x plug-in at all the user is asked for plug-in folders until something
// is found or they give up.
// "Other Drummer..." picks any plug-in file instead, and an empty list says
// so. GUI thread.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

class HostFrame;
class wxListBox;
class wxStaticText;
class wxHyperlinkEvent;

class DrummerChoiceDialog : public wxDialog {
public:
    static constexpr int ID_DRUMMER_LIST = 1102;
    static constexpr int ID_OTHER_DRUMMER = 1103;

    // Builds the dialog and searches; with an empty result and no VST 2.x
    // plug-in in the folders, runs the folder loop. The caller then shows it modally: wxID_OK when a drummer was
    // chosen, wxID_CANCEL otherwise.
    DrummerChoiceDialog(HostFrame* parent, bool withOpenProjectButton);

    // Whether "Open Project..." ended the dialog.
    bool isOpenProjectRequested() const { return openProjectRequested; }
    // The bundle path of the selected row, or the plug-in picked with "Other
    // Drummer..." when that ended the dialog; empty without either.
    wxString getSelectedPath() const;
    // Searches the folders again and refills the list and the 32-bit text.
    void setAvailableDrummers();

    // ---- Seen by tests ----
    wxListBox* getDrummerList() const { return drummerList; }
    wxString get32BitOnlyText() const;
    wxString getGtk2Text() const;
    // The known bundles left out because others can change them, one a line.
    wxString getLeftOutText() const;
    // The line under an empty list that points to "Other Drummer...".
    wxStaticText* getEmptyHint() const { return emptyHint; }
    const wxArrayString& getDrummerPaths() const { return drummerPaths; }

    void OnOpenProject(wxCommandEvent& event);
    void OnListDoubleClick(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnModesLink(wxHyperlinkEvent& event);
    // Asks for a plug-in file, starting in the first plug-in folder set; a
    // file picked is remembered as the user's pick and ends the dialog with
    // wxID_OK (its bundle when it is the executable inside one).
    void OnOtherDrummer(wxCommandEvent& event);

private:
    // Ends the modal loop as a click of the button `id` would.
    void clickButton(int id);

    bool openProjectRequested = false;
    wxArrayString drummerPaths;
    HostFrame* frame;
    wxListBox* drummerList = nullptr;
    wxStaticText* bit32OnlyText = nullptr;
    wxStaticText* gtk2Text = nullptr;  // drummers refused for GTK 2, one a line
    wxStaticText* leftOutText = nullptr;  // bundles others can change, one a line
    wxStaticText* emptyHint = nullptr; // shown while the list is empty
    wxString otherPath;                // picked with "Other Drummer..."

    wxDECLARE_EVENT_TABLE();
};
