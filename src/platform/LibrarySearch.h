// Whether another user could choose the libraries the dynamic loader brings
// in with a plug-in. Loading an executable also loads every library it
// names as needed, found through names the executable itself carries: its
// search path (DT_RUNPATH, DT_RPATH) and needed names that are paths. The
// loader expands "$ORIGIN" in both to the folder of the executable as it
// was loaded, and "$LIB" and "$PLATFORM" to folders of its own choosing.
// What the user's environment adds (LD_LIBRARY_PATH) and the system's own
// folders are not judged here, nor the libraries those libraries need.
// Any thread; it reads the file system and opens nothing.
#pragma once

#include "platform/ElfNeeded.h"

#include <optional>
#include <string>

// True when a folder of `facts`' search paths, or a needed name holding
// '/', is empty or relative (taken from wherever the program runs), holds a
// '$' other than "$ORIGIN" (such as "$LIB" or "$PLATFORM"), or names a
// place where another user could put a library (see OthersCanPlaceAt); a
// folder that does not exist yet is judged by who could create it.
// `executable` is the resolved path the executable is loaded by.
bool OthersCanChooseLibraries(const std::string& executable, const ElfFileFacts& facts);

// `text` with every "$ORIGIN" and "${ORIGIN}" replaced by `origin`, as the
// dynamic loader expands it; nothing when another '$' is left.
std::optional<std::string> ExpandOrigin(const std::string& text, const std::string& origin);
