// The plug-in folders dialog: shows the folders in use (`vstSearchPaths`),
// adds one through the folder chooser and removes any but the first. It
// edits the program-wide list at once; the caller marks it `accepted` after
// OK, and only then does its destruction write the list to the preferences.
// GUI thread only.
#pragma once

#include <wx/dialog.h>

class Preferences;
class wxButton;
class wxListBox;
class wxStaticText;

class PathDialog : public wxDialog {
public:
    enum { ID_ADD_PATH = 1100, ID_REMOVE_PATH = 1101 };
    static constexpr int kMaxPaths = 8;

    // Shows the leading non-empty entries of `vstSearchPaths`. `preferences`
    // (not owned) may be null: then nothing is ever written.
    PathDialog(wxWindow* parent, Preferences* preferences, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_DIALOG_STYLE);
    // With `accepted` set and an accessor: stores "Path0".. for the folders
    // shown and removes the keys after them.
    ~PathDialog() override;

    // Asks for a folder and appends it (at most 8 folders).
    void OnAddPath(wxCommandEvent& event);
    // Removes the selected folder unless it is the first.
    void OnRemovePath(wxCommandEvent& event);

    int getPathCount() const { return pathCount; }
    wxListBox* pathList() const { return list; }
    wxButton* addButton() const { return addPath; }
    wxButton* removeButton() const { return removePath; }

    // Set by the caller when the dialog ended with wxID_OK.
    bool accepted = false;

private:
    void fillList();

    wxStaticText* heading = nullptr;
    wxListBox* list = nullptr;
    wxButton* addPath = nullptr;
    wxButton* removePath = nullptr;
    Preferences* preferences;
    int pathCount = 0;

    wxDECLARE_EVENT_TABLE();
};
