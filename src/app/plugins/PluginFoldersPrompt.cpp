/*
 * Shows the folders dialog modally and records on the dialog whether the user left it with OK.
 */
#include "app/plugins/PluginFoldersPrompt.h"

#include "app/dialogs/PathDialog.h"

bool askForPluginFolders(wxWindow* parent, Preferences* preferences) {
    PathDialog dialog(parent, preferences, wxID_ANY, "Set Paths to VST Plug-Ins", wxDefaultPosition,
                      wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.accepted = dialog.ShowModal() == wxID_OK;
    return dialog.accepted;
}
