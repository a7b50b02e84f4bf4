/*
 * Edits the program-wide plug-in folder list in place. The constructor counts the leading
 * non-empty entries into pathCount. Adding and removing keep those entries packed and in order,
 * and keep the buttons matched to the count. Once the caller has set accepted, the destructor
 * writes that many folders to the preferences.
 */
#include "app/dialogs/PathDialog.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"

// The dialog's folder limit must equal the size of the folder table it indexes.
static_assert(PathDialog::kMaxPaths == kPluginFolderCount);

wxBEGIN_EVENT_TABLE(PathDialog, wxDialog)
    EVT_BUTTON(PathDialog::ID_ADD_PATH, PathDialog::OnAddPath)
    EVT_BUTTON(PathDialog::ID_REMOVE_PATH, PathDialog::OnRemovePath)
wxEND_EVENT_TABLE()

PathDialog::PathDialog(wxWindow* parent, Preferences* preferences_, wxWindowID id, const wxString& title,
                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog"), preferences(preferences_)
{
    // The searches stop at no gap, but the dialog shows only the leading
    // folders: what follows a gap is dropped when the list is written.
    while (pathCount < kMaxPaths && !vstSearchPaths[pathCount].empty())
        ++pathCount;

    auto* top = new wxBoxSizer(wxVERTICAL);
    heading = new wxStaticText(this, wxID_ANY, "Paths to VST plug-ins on your system:", wxDefaultPosition,
                               wxDefaultSize, wxST_NO_AUTORESIZE, "staticText");
    top->Add(heading, 0, wxALL, 5);
    list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                         wxDefaultValidator, "listBox");
    list->SetMinSize(wxSize(300, 120));
    top->Add(list, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    addPath = new wxButton(this, ID_ADD_PATH, "Add Path...", wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "button");
    buttons->Add(addPath, 0, wxALL, 10);
    buttons->AddStretchSpacer(1);
    removePath = new wxButton(this, ID_REMOVE_PATH, "Remove Path", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    buttons->Add(removePath, 0, wxALL, 10);
    top->Add(buttons, 1, wxEXPAND | wxALL, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_RIGHT | wxALL, 5);

    fillList();
    // Add is available below the limit; Remove needs more than one folder, because the first
    // cannot be removed.
    addPath->Enable(pathCount < kMaxPaths);
    removePath->Enable(pathCount > 1);

    SetSizer(top);
    Layout();
    top->Fit(this);
    Centre(wxBOTH);
}

PathDialog::~PathDialog()
{
    if (!preferences || !accepted)
        return;
    for (int i = 0; i < pathCount; ++i) {
        wxLogGeneric(3, "Writing path to the registry");
        preferences->setString(wxString::Format("Path%i", i), vstSearchPaths[i]);
    }
    // Keys past the count are removed, so no key from an earlier, longer list is left behind.
    for (int j = pathCount; j < kMaxPaths; ++j)
        preferences->remove(wxString::Format("Path%i", j));
}

void PathDialog::fillList()
{
    list->Clear();
    for (int i = 0; i < pathCount; ++i)
        list->Append(vstSearchPaths[i]);
}

void PathDialog::OnAddPath(wxCommandEvent&)
{
    if (pathCount >= kMaxPaths)
        return;
    // The chooser opens at the first folder.
    wxDirDialog chooser(this, "Choose Plug-In Path", vstSearchPaths[0], wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST,
                        wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if (chooser.ShowModal() != wxID_OK)
        return;
    // The new folder fills the first free slot, which is pathCount because entries stay packed.
    vstSearchPaths[pathCount] = chooser.GetPath();
    ++pathCount;
    removePath->Enable(true);
    fillList();
    if (pathCount == kMaxPaths)
        addPath->Enable(false);
}

void PathDialog::OnRemovePath(wxCommandEvent&)
{
    const int row = list->GetSelection();
    // Row 0 is kept, and a row with no folder behind it is ignored.
    if (row == wxNOT_FOUND || row == 0 || row >= pathCount)
        return;
    // Later folders move down one and the freed last slot is cleared. With three folders, removing
    // row 1 keeps the first and third in slots 0 and 1, empties slot 2 and leaves a count of 2.
    for (int i = row; i < pathCount - 1; ++i)
        vstSearchPaths[i] = vstSearchPaths[i + 1];
    vstSearchPaths[pathCount - 1].clear();
    --pathCount;
    fillList();
    addPath->Enable(true);
    if (pathCount <= 1)
        removePath->Enable(false);
}
