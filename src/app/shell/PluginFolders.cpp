/*
 * Storage for the shared folder list, whose entries start empty.
 */
#include "app/shell/PluginFolders.h"

std::array<wxString, kPluginFolderCount> vstSearchPaths;
