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
