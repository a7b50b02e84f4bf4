// Writing a whole file so that the old one survives any failure: the bytes
// go to a new file in the same folder, which is synced and then renamed over
// the target. Any thread; blocking file I/O.
#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` with `bytes`. True only when every byte is on
// disk under that name. On failure the file that was there is untouched and
// `why` says what failed.
//
// An existing file is replaced only when the user may write it: it is
// opened for writing first (following a link, so that the kernel's rules
// for links in shared folders apply), and the file that open reached is the
// one replaced; the link stays. A device is written in place through that
// open without waiting on it, as it cannot be replaced; a pipe, a folder or
// a socket is refused.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string& why);
