// Resolving a path once, and telling whether anyone but the user and root
// could change where it leads: the check a plug-in passes before it loads.
#include "common/TestPlugins.h"
#include "platform/SafePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST(SafePath, ResolvesAsTheKernelDoesAndSeesWhatOthersCouldChange) {
    testplugins::TemporaryFolder folder;
    // Expected paths are built from the canonical root, so any link on the way to the temporary
    // folder is already resolved and compares equal to what ResolvePath returns.
    const std::string root = fs::canonical(folder.path()).string();
    // own/ (0755) holds file (0644); open/ may be written by anybody and
    // holds a link back into own/; sticky/ is like /tmp.
    for (const char* sub : {"own", "open", "sticky", "group"})
        fs::create_directories(root + "/" + sub);
    // Modes are set outright, since the mode create_directories gives a folder is narrowed by the
    // umask; group/ ends writable by its group, open/ by anybody.
    ASSERT_EQ(chmod((root + "/own").c_str(), 0755), 0);
    ASSERT_EQ(chmod((root + "/open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((root + "/sticky").c_str(), 01777), 0);
    ASSERT_EQ(chmod((root + "/group").c_str(), 0775), 0);
    for (const char* file : {"own/file", "own/shared", "sticky/file", "group/file"})
        std::ofstream(root + "/" + file) << "x";
    ASSERT_EQ(chmod((root + "/own/file").c_str(), 0644), 0);
    // A file anybody may write, in a folder only the user may: othersCanChange must come from the
    // file too, not only from its folders.
    ASSERT_EQ(chmod((root + "/own/shared").c_str(), 0666), 0);
    ASSERT_EQ(chmod((root + "/sticky/file").c_str(), 0644), 0);
    // A relative link, read from open/: it leads back to own/file, but it stands where anybody
    // could replace it, so the case through it expects othersCanChange.
    ASSERT_EQ(symlink("../own/file", (root + "/open/link").c_str()), 0);
    // up leads back to own/ itself: "own/./up/up/../own/file/" goes own, own, own, then ".." to
    // the root, then own/file, with the trailing slash accepted on a file.
    ASSERT_EQ(symlink((root + "/own").c_str(), (root + "/own/up").c_str()), 0);
    // loop1 and loop2 name each other, so resolving either never ends and must give nothing.
    ASSERT_EQ(symlink("loop2", (root + "/own/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (root + "/own/loop2").c_str()), 0);
    ASSERT_EQ(symlink("missing", (root + "/own/dangling").c_str()), 0);

    // othersCanChange is checked only where resolved is not empty.
    struct Case {
        std::string path;
        std::string resolved;  // empty: nothing
        bool othersCanChange;
    };
    // Of the two ways through open/, the link expects true and ".." expects false. A file followed
    // by "." or "..", a link cycle or dangling link, a missing name, a path holding a NUL (11
    // characters, not cut short at it) and the empty path all give nothing.
    const Case cases[] = {
        {root + "/own/file", root + "/own/file", false},
        {root + "//own/./up/up/../own/file/", root + "/own/file", false},
        {root + "/own/shared", root + "/own/shared", true},
        {root + "/open/link", root + "/own/file", true},
        {root + "/open/../own/file", root + "/own/file", false},
        {root + "/sticky/file", root + "/sticky/file", false},
        {root + "/group/file", root + "/group/file", true},
        {root + "/own", root + "/own", false},
        {root + "/own/file/..", "", false},
        {root + "/own/file/.", "", false},
        {root + "/own/loop1", "", false},
        {root + "/own/dangling", "", false},
        {root + "/own/none", "", false},
        {root + std::string("/own/file\0/x", 11), "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<ResolvedPath> got = ResolvePath(c.path);
        if (c.resolved.empty()) {
            EXPECT_FALSE(got);
            continue;
        }
        // ASSERT ends this test when a path that should resolve gives nothing, instead of reading
        // got->path from an empty optional.
        ASSERT_TRUE(got);
        EXPECT_EQ(got->path, c.resolved);
        EXPECT_EQ(got->othersCanChange, c.othersCanChange);
    }
}

// Only a whole component of "." or ".." counts: "..b", ".b", "b..", "..." and double or trailing
// slashes do not.
TEST(SafePath, DotComponentsAreSeenWhereverTheyStand) {
    for (const char* path : {".", "..", "/a/./b", "/a/../b", "a/..", "/a/b/.", "./a"})
        EXPECT_TRUE(HasDotComponent(path)) << path;
    for (const char* path : {"/a/b", "/a/..b/c", "/a/.b", "/a/b..", "a//b/", "/...", ""})
        EXPECT_FALSE(HasDotComponent(path)) << path;
}

// Where another user could put a file of theirs: a folder they may write to
// (sticky or not: the sticky bit guards only entries that exist), a file
// they may change, or, for a path that does not exist yet, the deepest
// folder on its way that does.
TEST(SafePath, OthersCanPlaceAFileWhereTheyMayWriteOrCreate) {
    testplugins::TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    for (const char* sub : {"own", "open", "sticky", "group", "theirs"})
        fs::create_directories(root + "/" + sub);
    ASSERT_EQ(chmod((root + "/own").c_str(), 0755), 0);
    ASSERT_EQ(chmod((root + "/open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((root + "/sticky").c_str(), 01777), 0);
    // Writable by its group, with the set-group-id bit: group/none expects true.
    ASSERT_EQ(chmod((root + "/group").c_str(), 02775), 0);
    // Only root may hand theirs/ to another owner, so the case for it is added only then.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown((root + "/theirs").c_str(), 64001, 64001), 0);
    }
    for (const char* file : {"own/lib.so", "sticky/mine.so"}) {
        std::ofstream(root + "/" + file) << "x";
        ASSERT_EQ(chmod((root + "/" + file).c_str(), 0644), 0);
    }
    // The deepest folder that exists for own/toOpen/none is open/ once the link is followed, so
    // that case expects true.
    ASSERT_EQ(symlink("../open", (root + "/own/toOpen").c_str()), 0);
    // Dangling into sticky/, where anybody may create none: own/dangling expects true.
    ASSERT_EQ(symlink("../sticky/none", (root + "/own/dangling").c_str()), 0);
    // A link to itself never resolves; like own/lib.so/none, a path that cannot be followed
    // expects true.
    ASSERT_EQ(symlink("loop", (root + "/own/loop").c_str()), 0);

    struct Case {
        std::string path;
        bool othersCan;
    };
    // own/none/deeper/lib.so expects false: its deepest existing folder is own/. sticky/mine.so
    // expects false: the file exists and is the user's.
    std::vector<Case> cases = {
        {root + "/own", false},
        {root + "/own/lib.so", false},
        {root + "/own/none", false},
        {root + "/own/none/deeper/lib.so", false},
        {root + "/open", true},
        {root + "/open/none", true},
        {root + "/own/toOpen/none", true},
        {root + "/sticky", true},
        {root + "/sticky/none/lib", true},
        {root + "/sticky/mine.so", false},
        {root + "/group/none", true},
        {root + "/own/dangling", true},
        {root + "/own/loop", true},
        {root + "/own/lib.so/none", true},
    };
    if (asRoot)
        cases.push_back({root + "/theirs/none", true});
    for (const Case& c : cases)
        EXPECT_EQ(OthersCanPlaceAt(c.path), c.othersCan) << c.path;
}
