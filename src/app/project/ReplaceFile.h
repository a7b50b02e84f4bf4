// Writing a whole file so that the old one survives any failure: the bytes
// go to a new file in the same folder, which is synced and then renamed over
// the target. Any thread; blocking file I/O.
#pragma once

#include <functional>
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
// and the new file keeps its permission bits (never a set-user-ID,
// set-group-ID or sticky bit, whoever's the old file was) and, where the
// user may give it, its group; a new file gets 0666 less the umask. A
// device is written in place without waiting on it, as it cannot be
// replaced; a pipe, a folder or a socket is refused. The new file is
// written under a name no other user can guess, private to the user (0600)
// until every byte is in it, and renamed over the old one in its folder.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string& why);

// Where a save stands when the test seam below is called.
enum class ReplaceFileStage {
    LookedUp,  // the path is looked up; the old file is not opened yet
    Written,   // every byte is in the temporary, which has its creation mode still
    Renaming,  // the temporary is complete; the name is about to be checked and replaced
};

// For tests: `seam`, when set, is called at each stage of every save with
// the folder (a path-only descriptor) and the temporary's name in it (empty
// before it exists).
void SetReplaceFileSeam(std::function<void(ReplaceFileStage, int folder, const std::string& temporary)> seam);
