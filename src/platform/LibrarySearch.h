// Whether another user could choose the libraries the dynamic loader brings
// in with a plug-in. Loading an executable also loads every library it
// names as needed, auxiliary or filter, and every library those name in
// turn. The walk here follows the loader's own rules (glibc's, see
// LoaderFolders.h), reading each file with the program's own bounded ELF
// reader, never with the loader:
// - a name's tokens are filled in first (see LoaderTokens.h), "$ORIGIN"
//   read as the folder of the object that names it, the path the object
//   was found by; "$LIB" and "$PLATFORM" as each value the loader may take;
// - a name then holding '/' is opened as it stands;
// - any other name is looked for, below each folder in turn in the
//   subfolders the loader tries first and then in the folder itself: in
//   the object's own DT_RUNPATH when it has one; else in its DT_RPATH, then
//   that of the object that brought it in, of the one that brought that
//   in, and so on up to the plug-in (a RUNPATH is never passed on; an
//   object with one has no RPATH, but passes on those above it); then
//   where the loader looks next (LD_LIBRARY_PATH as the program started
//   with it, which comes before a RUNPATH, the loader's cache, the
//   system's folders). The program itself has no RPATH to pass on.
// Every path looked at in the objects' own folders is judged (see
// LookAtPlace): a link by where it leads, a dangling one by who could
// create its target, a missing file by the deepest folder on its way that
// exists. So is what each of those objects carries itself: its search
// folders and the names it has opened as paths; one that is empty or
// relative (taken from wherever the program runs), still holds a '$' once
// "$ORIGIN" is read (the loader fills in "$LIB" and "$PLATFORM" itself), or
// could not be read counts as one another user could choose. A library
// found where the loader looks next is the system's or the user's
// environment's and is not judged, but it is walked, so that what it needs
// is looked for in the RPATH folders it inherits. Every file of a name is
// taken, not only the first (the loader passes over one built for another
// machine). Any thread; it reads the file system and opens nothing but
// regular files (see ReadElfFile).
#pragma once

#include "platform/ElfNeeded.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <set>
#include <string>

enum class LibraryVerdict {
    OwnOnly,          // nobody but this user and root could choose one
    OthersCanChoose,  // another user could choose or change one
    NotJudgedInTime,  // the walk went past one of its bounds first
};

// The libraries `facts`' executable brings in, judged. `executable` is the
// resolved path the executable is loaded by.
LibraryVerdict JudgeLibraries(const std::string& executable, const ElfFileFacts& facts);

// One judgement and every path it looked at for a library, found or not:
// in the objects' own folders and where the loader looks next.
struct LibraryWalk {
    LibraryVerdict verdict = LibraryVerdict::NotJudgedInTime;
    std::set<std::string> lookedAt;
};
LibraryWalk WalkLibraries(const std::string& executable, const ElfFileFacts& facts);

// How far one judgement goes at most: far above any real plug-in's own
// libraries and the system's it brings in. Past any of them the verdict is
// NotJudgedInTime. The time covers all of it, the judging of each object's
// own search folders and names included.
struct LibraryWalkBounds {
    std::size_t files = 512;         // libraries taken
    std::size_t depth = 16;          // links of needing
    std::size_t candidates = 65536;  // distinct paths looked at, found or not
    std::chrono::milliseconds time{2000};
};

// For tests: the bounds of every later judgement; the defaults when none.
void SetLibraryWalkBounds(const LibraryWalkBounds& bounds = LibraryWalkBounds());

// For tests: `seam`, when set, is called with the executable at the start of
// every judgement.
void SetLibraryWalkSeam(std::function<void(const std::string& executable)> seam);

// For tests: every later judgement reads the loader's cache from `file`.
void SetLoaderCacheFile(const std::string& file = "/etc/ld.so.cache");
