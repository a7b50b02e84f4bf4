// Where this program's dynamic loader (glibc's, on 64-bit x86 Debian) looks
// for a library named without a '/', besides the folders the objects
// themselves name. Below every search folder it tries subfolders first (as
// `LD_DEBUG=libs` shows): the glibc-hwcaps levels its processor runs, then
// the older capability folders, every combination in the order of "tls",
// the platform ("x86_64", or "haswell" or "xeon_phi" on some Intel
// processors) and the capabilities "avx512_1" and "x86_64". Which of them a
// given processor and glibc try differs; every one of them is listed here,
// so that a folder one of them tries is never left out. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The subfolders tried below each search folder before the folder itself,
// as paths relative to it ("glibc-hwcaps/x86-64-v4", "tls/x86_64", ...).
const std::vector<std::string>& LoaderSubfolders();

// The folders of LD_LIBRARY_PATH as the program started with it (the loader
// reads it once, at the start: a later change of the environment changes
// nothing for it), each once, in order: entries separated by ':' or ';', an
// empty entry the current folder (""), tokens filled in as the loader fills
// them in (see LoaderExpansions): "$ORIGIN" the program's own folder, "$LIB"
// "lib/x86_64-linux-gnu", and an entry with "$PLATFORM" once for each of
// "x86_64", "haswell" and "xeon_phi", the loader taking one of them.
std::vector<std::string> StartupLibraryFolders();

// For tests: StartupLibraryFolders reads `value` as LD_LIBRARY_PATH at the
// program's start (nothing: it was not set), until UseStartupLibraryPath.
void SetStartupLibraryPath(std::optional<std::string> value);
void UseStartupLibraryPath();

// The system's folders the loader looks in last, in its order.
const std::vector<std::string>& DefaultLibraryFolders();

// `folder` and `name` joined by one '/' (a folder's trailing '/' is not
// doubled), as the loader joins them; `name` alone in the current folder
// "".
std::string JoinPath(const std::string& folder, const std::string& name);
