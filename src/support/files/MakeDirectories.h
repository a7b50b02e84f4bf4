// Creating every directory along a path.
#pragma once

// Flag bits of MakeDirectories.
inline constexpr int MAKEDIRS_LAST_IS_DIRECTORY = 1;  // the last component is a directory too
inline constexpr int MAKEDIRS_OPEN_MODE = 2;          // mode 0777 under a zero umask (else 0775 under the umask)

// Creates each prefix of `path` that ends at a '/' or '\' past index `from`
// (and the whole path with MAKEDIRS_LAST_IS_DIRECTORY). `from` is the length
// of a leading part known to exist. Separators are written as '/'. Every
// failure (such as a directory that exists) is ignored. With
// MAKEDIRS_OPEN_MODE the process-wide umask is 0 for the duration of the call.
void MakeDirectories(const char* path, int from, int flags);
