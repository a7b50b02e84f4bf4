// The modal dialog in which the user picks the drummer to load: every known
// drummer bundle in every plug-in folder is opened, asked for its product
// name and closed again; those that load are listed, those built only for
// 32-bit are named below the list. When nothing at all is found the user is
// asked for plug-in folders until something is found or they give up.
// GUI thread.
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

    // Builds the dialog and searches; with an empty result, runs the folder
    // loop. The caller then shows it modally: wxID_OK when a drummer was
    // chosen, wxID_CANCEL otherwise.
    DrummerChoiceDialog(HostFrame* parent, bool withOpenProjectButton);

    // Whether "Open Project..." ended the dialog.
    bool isOpenProjectRequested() const { return openProjectRequested; }
    // The bundle path of the selected row; empty without a selection.
    wxString getSelectedPath() const;
    // Searches the folders again and refills the list and the 32-bit text.
    void setAvailableDrummers();

    // ---- Seen by tests ----
    wxListBox* getDrummerList() const { return drummerList; }
    wxString get32BitOnlyText() const;
    const wxArrayString& getDrummerPaths() const { return drummerPaths; }

    void OnOpenProject(wxCommandEvent& event);
    void OnListDoubleClick(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnModesLink(wxHyperlinkEvent& event);

private:
    // Ends the modal loop as a click of the button `id` would.
    void clickButton(int id);

    bool openProjectRequested = false;
    wxArrayString drummerPaths;
    HostFrame* frame;
    wxListBox* drummerList = nullptr;
    wxStaticText* bit32OnlyText = nullptr;

    wxDECLARE_EVENT_TABLE();
};
