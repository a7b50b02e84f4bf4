// Opening and saving by path: a save that cannot write every byte reports
// failure and leaves the old file as it was.
#include "app/project/ProjectFile.h"
#include "app/project/ProjectTestSupport.h"
#include "common/TestPlugins.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using fakeproject::FakeProjectHost;
using namespace projecttest;
using namespace std::string_literals;

namespace {

const std::pair<std::string, std::string> kCreateError{"File Error", "Could not create file."};

// Leaves only the project file in the folder: no temporary file may stay.
int filesIn(const std::string& folder) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

}  // namespace

TEST(ProjectFile, SaveThenOpenRestoresTheSetUp) {
    testplugins::TemporaryFolder folder;
    std::string path = folder.path() + "/Gröove.tdp";
    FakeProjectHost saved;
    buildSavedSetup(saved);
    ASSERT_TRUE(SaveProjectFile(path, saved));
    EXPECT_EQ(readBytes(path), golden("v5-saved.tdp"));
    EXPECT_EQ(filesIn(folder.path()), 1);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    // A replaced file keeps its permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(SaveProjectFile(path, saved));
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    FakeProjectHost opened;
    knowTestPlugins(opened);
    ProjectReadResult result = OpenProjectFile(path, opened);
    EXPECT_TRUE(result.read);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(opened.drummerCount(), 2);
}

TEST(ProjectFile, SaveThroughALinkReplacesTheFileItNames) {
    testplugins::TemporaryFolder folder;
    std::string real = folder.path() + "/real.tdp", link = folder.path() + "/link.tdp";
    writeBytes(real, "old");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    FakeProjectHost host;
    ASSERT_TRUE(SaveProjectFile(link, host));
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(readBytes(real).starts_with("SaveFileVersion 5\n"));
}

TEST(ProjectFile, SavePathsAreLookedUpAsTheKernelDoes) {
    // In a folder of the user's own, where every link is the user's: the
    // path leads where the kernel would take it, or the save fails and
    // writes nothing.
    testplugins::TemporaryFolder folder;
    const std::string root = folder.path();
    std::filesystem::create_directories(root + "/a/b");
    writeBytes(root + "/a/b/song.tdp", "old");
    ASSERT_EQ(symlink("b", (root + "/a/toB").c_str()), 0);
    ASSERT_EQ(symlink("../b/song.tdp", (root + "/a/b/up.tdp").c_str()), 0);
    ASSERT_EQ(symlink((root + "/a/toB").c_str(), (root + "/chain").c_str()), 0);
    ASSERT_EQ(symlink("new.tdp", (root + "/a/b/dangling.tdp").c_str()), 0);
    ASSERT_EQ(symlink("loop2", (root + "/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (root + "/loop2").c_str()), 0);
    ASSERT_EQ(symlink("b/", (root + "/a/slash.tdp").c_str()), 0);
    struct Case {
        std::string path;
        std::string written;  // the file that gets the project; empty: the save fails
    };
    const Case cases[] = {
        {root + "/a/b/song.tdp", root + "/a/b/song.tdp"},
        {root + "//a/./b/../b/song.tdp", root + "/a/b/song.tdp"},
        {root + "/a/toB/song.tdp", root + "/a/b/song.tdp"},
        {root + "/a/toB/../b/song.tdp", root + "/a/b/song.tdp"},  // ".." after a link: from its target
        {root + "/a/b/up.tdp", root + "/a/b/song.tdp"},
        {root + "/chain/up.tdp", root + "/a/b/song.tdp"},
        {root + "/a/b/dangling.tdp", root + "/a/b/new.tdp"},  // as an open that creates would
        {"a/b/song.tdp", root + "/a/b/song.tdp"},              // from the current folder
        {root + "/loop1", ""},
        {root + "/a/b", ""},
        {root + "/a/b/.", ""},
        {root + "/a/b/..", ""},
        {root + "/a/b/song.tdp/", ""},
        {root + "/a/slash.tdp", ""},
        {root + "/a/b/song.tdp/x.tdp", ""},
        {root + "/a/missing/x.tdp", ""},
        {"", ""},
    };
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        writeBytes(root + "/a/b/song.tdp", "old");
        std::filesystem::remove(root + "/a/b/new.tdp");
        FakeProjectHost host;
        EXPECT_EQ(SaveProjectFile(c.path, host), !c.written.empty());
        if (c.written.empty()) {
            EXPECT_EQ(readBytes(root + "/a/b/song.tdp"), "old");
            EXPECT_FALSE(std::filesystem::exists(root + "/a/b/new.tdp"));
        } else {
            EXPECT_TRUE(readBytes(c.written).starts_with("SaveFileVersion 5\n")) << readBytes(c.written);
        }
        EXPECT_EQ(filesIn(root + "/a/b"), c.written == root + "/a/b/new.tdp" ? 4 : 3) << "a temporary file was left";
    }
    std::filesystem::current_path(here);
}

TEST(ProjectFile, SaveToAFullDeviceFails) {
    FakeProjectHost host;
    buildSavedSetup(host);
    EXPECT_FALSE(SaveProjectFile("/dev/full", host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kCreateError);
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));  // still the device
}

TEST(ProjectFile, SaveOnAFullDiskKeepsTheOldFile) {
    testplugins::TemporaryFolder folder;
    std::string path = folder.path() + "/full.tdp";
    writeBytes(path, "the old project");
    FakeProjectHost host;
    buildSavedSetup(host);
    // A file-size limit below the project's size: writes stop as on a full
    // disk (the signal that would end the process is ignored meanwhile).
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = SaveProjectFile(path, host);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kCreateError);
    EXPECT_EQ(readBytes(path), "the old project");
    EXPECT_EQ(filesIn(folder.path()), 1);
}

TEST(ProjectFile, SaveIntoAReadOnlyFolderKeepsTheOldFile) {
    char pattern[] = "/tmp/tandor-project-ro-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern, path = folder + "/song.tdp";
    writeBytes(path, "the old project");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    FakeProjectHost host;
    buildSavedSetup(host);
    // Permissions do not bind root: save as an ordinary user then.
    bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    bool saved = SaveProjectFile(path, host);
    if (asRoot) {
        ASSERT_EQ(seteuid(0), 0);
    }

    EXPECT_FALSE(saved);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kCreateError);
    EXPECT_EQ(readBytes(path), "the old project");
    chmod(folder.c_str(), 0755);
    std::filesystem::remove_all(folder);
}

TEST(ProjectFile, ASetUpThatCannotBeFramedLeavesTheOldFile) {
    testplugins::TemporaryFolder folder;
    std::string path = folder.path() + "/song.tdp";
    writeBytes(path, "the old project");
    FakeProjectHost host;
    knowTestPlugins(host);
    host.place(0, "/opt/vst/line\nend.vst");
    EXPECT_FALSE(SaveProjectFile(path, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kCreateError);
    EXPECT_EQ(readBytes(path), "the old project");
}

TEST(ProjectFile, OpenFailures) {
    FakeProjectHost host;
    ProjectReadResult result = OpenProjectFile("/nonexistent/folder/song.tdp", host);
    EXPECT_FALSE(result.read);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], std::make_pair("File Error"s, "Failed to open file."s));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Failed to open project \"/nonexistent/folder/song.tdp\"");
}

// A project is held whole in memory: the bound holds both for the size the
// open file gives and for what a read brings, which can be more (a file
// that grows while it is read, or one that says less than it holds, as the
// kernel's own files under /proc do).
TEST(ProjectFile, NoReadGoesPastTheBound) {
    constexpr std::size_t kBound = 4096;
    testplugins::TemporaryFolder folder;
    const std::string atBound = folder.path() + "/at.tdp", overBound = folder.path() + "/over.tdp";
    writeBytes(atBound, std::string(kBound, 'a'));
    writeBytes(overBound, std::string(kBound + 1, 'o'));
    struct stat maps {};
    ASSERT_EQ(stat("/proc/self/maps", &maps), 0);
    ASSERT_EQ(maps.st_size, 0);
    struct Case {
        std::string path;
        ProjectFileRead result;
        std::size_t bytes;
    };
    const Case cases[] = {
        {atBound, ProjectFileRead::Read, kBound},
        {overBound, ProjectFileRead::TooLarge, 0},
        {"/proc/self/maps", ProjectFileRead::TooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = "left from before";
        EXPECT_EQ(ReadRegularFileBytes(c.path, bytes, kBound), c.result);
        EXPECT_EQ(bytes.size(), c.bytes);
    }
}
