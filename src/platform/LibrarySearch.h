// Whether another user could choose the libraries the dynamic loader brings
// in with a plug-in. Loading an executable also loads every library it
// names as needed, and every library those name in turn, each found through
// names the objects themselves carry: their search paths (DT_RUNPATH,
// DT_RPATH) and needed names that are paths. The loader expands "$ORIGIN"
// in both to the folder of the object as it was found, and "$LIB" and
// "$PLATFORM" to folders of its own choosing. What the user's environment
// adds (LD_LIBRARY_PATH) and the system's own folders are not judged here:
// a library found only there is left as it is, with what it needs.
// Any thread; it reads the file system and opens nothing but regular files
// (see ReadElfFile).
#pragma once

#include "platform/ElfNeeded.h"

#include <cstddef>
#include <optional>
#include <string>

// True when another user could choose a library `facts`' executable brings
// in. Judged are the executable's own search paths and needed paths (see
// OthersCanChooseOwnLibraries), then each library found through them: each
// needed name is looked for in the search paths of the object that needs it
// and of every object that brought that one in (more than the loader looks
// in, which passes only an RPATH on), and every file of that name there is
// taken, not only the first (the loader passes over one built for another
// machine). A library taken counts when another user could change it or the
// way to it (see ResolvePath), or choose what it brings in in turn. Each
// file is taken once. Past a bound on how many files and how deep a chain
// are taken, the answer is true. `executable` is the resolved path the
// executable is loaded by.
bool OthersCanChooseLibraries(const std::string& executable, const ElfFileFacts& facts);

// True when a folder of `facts`' search paths, or a needed name holding
// '/', is empty or relative (taken from wherever the program runs), holds a
// '$' other than "$ORIGIN" (such as "$LIB" or "$PLATFORM"), or names a
// place where another user could put a library (see OthersCanPlaceAt); a
// folder that does not exist yet is judged by who could create it. `object`
// is the path the object is found by; its folder is "$ORIGIN".
bool OthersCanChooseOwnLibraries(const std::string& object, const ElfFileFacts& facts);

// `text` with every "$ORIGIN" and "${ORIGIN}" replaced by `origin`, as the
// dynamic loader expands it; nothing when another '$' is left.
std::optional<std::string> ExpandOrigin(const std::string& text, const std::string& origin);

// How many libraries, and how many links of needing deep, one judgement
// takes at most: far above any real plug-in's own libraries.
struct LibraryWalkBounds {
    std::size_t files = 256;
    std::size_t depth = 16;
};

// For tests: the bounds of every later judgement; the defaults when none.
void SetLibraryWalkBounds(const LibraryWalkBounds& bounds = LibraryWalkBounds());
