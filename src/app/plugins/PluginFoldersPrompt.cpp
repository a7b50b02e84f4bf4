// Until the folders dialog exists, the prompt answers as a cancelled dialog.
#include "app/plugins/PluginFoldersPrompt.h"

bool askForPluginFolders(wxWindow*, Preferences*) {
    return false;
}
