// Resolving a path as the kernel would (links followed, "." and ".."
// applied), while noting whether someone other than this user and root
// could change what the path leads to. A path another user cannot change is
// one where every folder looked in is writable only by its owner, who is
// this user or root (a sticky folder, like /tmp, also counts when the entry
// looked up in it is this user's or root's: nobody else may rename or remove
// it), and the file it ends at is this user's or root's and writable by
// nobody else. Group write counts as another user's write. Any thread; no
// shared state; it reads the file system and nothing else (it never opens
// what it finds, so a FIFO or a device on the way cannot block it).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

struct ResolvedPath {
    // Absolute, with no link, no "." or ".." and no repeated '/'.
    std::string path;
    // Another user could change where the path leads or the file it leads to.
    bool othersCanChange = false;
};

// Nothing when the path is empty, holds a NUL byte, or does not lead to an
// existing file (a dangling link, a missing entry, a loop of links). A
// relative path is taken from the current folder.
std::optional<ResolvedPath> ResolvePath(const std::string& path);

// Whether another user than this one and root could put a file of their
// choosing at `path`, now or later: change where the path leads, replace or
// write the file there, or, when it does not exist yet, create it (or a
// folder on its way) in the deepest folder that exists. A path that cannot
// be followed at all (a loop of links, a file where a folder should be)
// counts as one they could. Used for where the dynamic loader will look.
bool OthersCanPlaceAt(const std::string& path);

// What is at a path the dynamic loader may try, as OthersCanPlaceAt judges it.
struct Place {
    // Another user could put a file of their choosing there (see
    // OthersCanPlaceAt): a link is judged by where it leads, a dangling one
    // by who could create its target, a missing entry by the deepest folder
    // on its way that exists.
    bool othersCanPlace = true;
    // Where the path leads, resolved, when something is there.
    std::optional<std::string> found;
};
Place LookAtPlace(const std::string& path);

// Whether `path` has a component "." or ".." (spelt out, before any link).
bool HasDotComponent(const std::string& path);

// Whether only this user or root can have placed `entry` (as it is, not
// followed) under its name in `folder`: it is this user's or root's, and so
// is the folder, which nobody else may write to or which is sticky.
bool OnlyOwnCouldPlace(const struct stat& folder, const struct stat& entry);
