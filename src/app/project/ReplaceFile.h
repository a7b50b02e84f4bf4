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
// The path is looked up as SaveTarget does: a link that another user could
// have placed, anywhere on the way, ends the save before anything is
// written; a link of the user's own leads to the file replaced, and the
// link stays. An existing file is replaced only when the user may write it,
// and the new file keeps its permissions and, where the user may give it,
// its group. A device is written in place without waiting on it, as it
// cannot be replaced; a pipe, a folder or a socket is refused. The new file
// is written under a name no other user can guess and renamed over the
// old one in its folder.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string& why);
