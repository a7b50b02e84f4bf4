// The plug-in folders every search goes through, in index order. Entry 0 is
// the system's folder, fixed when the main window starts; entries 1 to 7 are
// the user's (the folders dialog edits them). An empty entry is no folder.
#pragma once

#include <wx/string.h>

#include <array>

inline constexpr int kPluginFolderCount = 8;

// Debian's folder for VST 2.x plug-ins.
inline constexpr const char* kSystemPluginFolder = "/usr/lib/vst";

// GUI thread.
extern std::array<wxString, kPluginFolderCount> vstSearchPaths;
