// The ways the dynamic loader brings libraries into a plug-in, as a table of
// cases on disk: each a bundle of the user's in the plug-in folder, whose
// libraries either are all the user's and root's, or lead the loader to a
// library another user of the machine chose (see OtherUser.h). The walk's
// tests judge them, hold the walk against the loader itself, and load them
// through the running program.
#pragma once

#include <string>
#include <vector>

namespace testplugins {

struct LoaderCase {
    std::string name;
    std::string executable;  // of the bundle `name`.vst in the plug-in folder
    // Whether another user could choose a library the loader brings in.
    bool othersCanChoose = false;
    // For such a case, a file of theirs the loader would map (or the
    // plug-in's executable itself, when nothing of theirs is there yet):
    // it must never load. For one of the user's own, the end of its chain
    // of libraries: it loads with the plug-in.
    std::string target;
    // The folder the program runs in for the case (empty: any), for a name
    // the loader opens from there.
    std::string workingFolder{};
    // Another user's files make the case what it is; only root can act as
    // another user (see OtherUser.h), so run as anyone else it is left out.
    bool needsOtherUser = false;
};

// Why the cases that need another user's files are left out when the tests
// are not run as root; empty when they are.
std::string whyOtherUsersCasesAreLeftOut();

// The current folder is `folder` while this object exists (nothing changes
// for an empty one).
class InWorkingFolder {
public:
    explicit InWorkingFolder(const std::string& folder);
    ~InWorkingFolder();
    InWorkingFolder(const InWorkingFolder&) = delete;
    InWorkingFolder& operator=(const InWorkingFolder&) = delete;

private:
    std::string before_;
};

// Places every case: the bundles in `plugins` (a folder of the user's that
// nobody else may write to), what they lead to below `scratch` (both on a
// way every user may pass along). Acting as another user needs root; run as
// anyone else, the cases that need a folder of another user's take one that
// the user's group may write to instead where that does as well, and are
// marked `needsOtherUser` where it does not.
std::vector<LoaderCase> placeLoaderCases(const std::string& plugins, const std::string& scratch);

}  // namespace testplugins
