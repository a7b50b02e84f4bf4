/*
 * Exercises the file helpers: WildcardMatch and CheckFileNameChars as pure functions over case
 * tables, then MakeDirectories, DirectoryScan and CopyFile against real files in a fresh
 * TempFolder per test or per case. Results are checked through std::filesystem and stat rather
 * than through the code under test. Tests that change the umask put it back, since the mask
 * belongs to the whole process.
 */
#include "support/files/CopyFile.h"
#include "support/files/DirectoryScan.h"
#include "support/files/FileNameChars.h"
#include "support/files/MakeDirectories.h"
#include "support/files/WildcardMatch.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

// The result points at the name's end when the pattern ends in a literal or '?', as "*.wav" on
// "kick.wav" gives 8. When the pattern ends in a star, it points where that star's text starts, as
// "a*b*" on "azbq" gives 3, just past the b. Matching is case-sensitive.
TEST(WildcardMatchTest, MatchesAndPointsIntoTheName) {
    struct Case {
        const char* pattern;
        const char* name;
        int offset;  // -1: no match; else where the result points into the name
    };
    const Case cases[] = {
        {"*.wav", "kick.wav", 8}, {"*.wav", "kick.wavx", -1}, {"k*", "kick", 1},   {"*", "abc", 0},
        {"k?ck", "kick", 4},      {"", "", 0},                {"", "a", -1},       {"a", "", -1},
        {"a*b*x", "azbyx", 5},    {"a*b*x", "ab", -1},        {"a*b", "azbdb", 5}, {"*?b", "xab", 3},
        {"Kick", "kick", -1},     {"a*b*", "azb", 3},         {"a*b*", "azbq", 3}, {"a*b*c", "ab", -1},
        {"a?", "a", -1},          {"*a*", "bab", 2},          {"x*", "x", 1},      {"a**", "abc", 1},
    };
    for (const Case& c : cases) {
        const char* result = WildcardMatch(c.pattern, c.name);
        if (c.offset < 0)
            EXPECT_EQ(result, nullptr) << c.pattern << " / " << c.name;
        else
            EXPECT_EQ(result, c.name + c.offset) << c.pattern << " / " << c.name;
    }
}

// A lower grade means a worse character, and the worst one found is reported, so "x|y/z" gives '|'
// at 0 over '/' at 1. When nothing grades below 4, the output keeps its '-'.
TEST(CheckFileNameCharsTest, GradesTheWorstCharacter) {
    struct Case {
        const char* name;
        int grade;
        char worst;
    };
    const Case cases[] = {
        {"kick 01.wav", 4, '-'}, {"a#b/x", 1, '/'}, {"a/b:x", 0, ':'}, {"a(b)", 2, '('},
        {"x|y/z", 0, '|'},       {"", 4, '-'},      {"a`b", 2, '`'},
    };
    for (const Case& c : cases) {
        char worst = '-';
        EXPECT_EQ(CheckFileNameChars(c.name, &worst), c.grade) << c.name;
        EXPECT_EQ(worst, c.worst) << c.name;
    }
    // A null output pointer is accepted, and only the grade comes back.
    EXPECT_EQ(CheckFileNameChars("a\"b", nullptr), 0);
}

// from indexes into the path, and only components after it are made, so base size plus 2 skips u.
// Without MAKEDIRS_LAST_IS_DIRECTORY the last component, w, counts as a file name and is not made.
TEST(MakeDirectoriesTest, CreatesThePrefixesPastFrom) {
    struct Case {
        int from;  // relative to the temporary base
        int flags;
        bool u, v, w;
    };
    const Case cases[] = {
        {0, 0, true, true, false},
        {0, MAKEDIRS_LAST_IS_DIRECTORY, true, true, true},
        {2, 0, false, true, false},
        {2, MAKEDIRS_LAST_IS_DIRECTORY, false, true, true},
    };
    for (const Case& c : cases) {
        TempFolder base;
        std::string path = base.path() + "/u/v/w";
        // /u must exist for /u/v to be made when from skips it.
        if (!c.u)
            std::filesystem::create_directory(base / "u");
        MakeDirectories(path.c_str(), static_cast<int>(base.path().size()) + c.from, c.flags);
        EXPECT_TRUE(std::filesystem::is_directory(base / "u/v") == c.v) << c.from << " " << c.flags;
        EXPECT_TRUE(std::filesystem::is_directory(base / "u/v/w") == c.w) << c.from << " " << c.flags;
    }
}

// Backslashes split components too, so a and a/b are made and c is the file part.
// MAKEDIRS_OPEN_MODE gives 0777 under a 022 umask, and the value read back on restore shows the
// mask was left as found.
TEST(MakeDirectoriesTest, BackslashesSeparateAndOpenModeIgnoresTheUmask) {
    TempFolder base;
    std::string path = base.path() + "/a\\b/c";
    mode_t old = umask(022);
    MakeDirectories(path.c_str(), static_cast<int>(base.path().size()), MAKEDIRS_OPEN_MODE);
    mode_t after = umask(old);
    EXPECT_EQ(after, 022u);
    struct stat status {};
    ASSERT_EQ(stat((base / "a/b").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0777u);
}

TEST(DirectoryScanTest, FindsByPrefixSuffixAndWildcard) {
    TempFolder folder;
    for (const char* name : {"Kick1.wav", "Kick2.aif", "Snare.wav", "kick3.wav"})
        WriteTextFile(folder / name, "x");
    std::filesystem::create_directory(folder / "Kicks");
    // Maps each full name returned to the part Next gives back.
    auto scan = [&](const char* pattern, int wildcard) {
        std::map<std::string, std::string> found;  // whole name -> part given back
        DirectoryScan directory(folder.path().c_str(), pattern, wildcard);
        const char* name = nullptr;
        while (const char* part = directory.Next(&name))
            found[name] = part;
        return found;
    };
    // With wildcard 0 a plain pattern is a case-sensitive prefix, directories included, and the
    // part is the text after the prefix.
    EXPECT_EQ(scan("Kick", 0), (std::map<std::string, std::string>{
                                   {"Kick1.wav", "1.wav"}, {"Kick2.aif", "2.aif"}, {"Kicks", "s"}}));
    // A leading star with wildcard 0 matches as a suffix and gives back the whole name.
    EXPECT_EQ(scan("*.wav", 0), (std::map<std::string, std::string>{
                                    {"Kick1.wav", "Kick1.wav"}, {"Snare.wav", "Snare.wav"}, {"kick3.wav", "kick3.wav"}}));
    // With wildcard 1 the part is WildcardMatch's result, one past the K.
    EXPECT_EQ(scan("K*", 1), (std::map<std::string, std::string>{
                                 {"Kick1.wav", "ick1.wav"}, {"Kick2.aif", "ick2.aif"}, {"Kicks", "icks"}}));
    // An empty pattern lists everything: the four files, Kicks, "." and ".." make 7.
    auto all = scan("", 0);
    EXPECT_EQ(all.count("."), 1u);
    EXPECT_EQ(all.count(".."), 1u);
    EXPECT_EQ(all.size(), 7u);
}

TEST(DirectoryScanTest, StatsTheCurrentEntryAndEndsAtOnceWhenUnopened) {
    TempFolder folder;
    WriteTextFile(folder / "one.wav", "12345");
    std::filesystem::create_directory(folder / "sub");
    DirectoryScan directory(folder.path().c_str(), "*", 1);
    // There is no status before the first Next. After it, repeated calls for one entry return the
    // same pointer.
    EXPECT_EQ(directory.Stat(), nullptr);
    const char* name = nullptr;
    int files = 0, folders = 0;
    while (directory.Next(&name)) {
        const struct stat* status = directory.Stat();
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(directory.Stat(), status);
        if (std::string(name) == "one.wav") {
            EXPECT_TRUE(S_ISREG(status->st_mode));
            EXPECT_EQ(status->st_size, 5);
            ++files;
        } else if (std::string(name) == "sub") {
            EXPECT_TRUE(S_ISDIR(status->st_mode));
            ++folders;
        }
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(folders, 1);
    // A missing folder ends on the first Next, here called without the name argument.
    DirectoryScan missing((folder / "missing").c_str(), "", 0);
    EXPECT_EQ(missing.Next(), nullptr);
    EXPECT_EQ(missing.Stat(), nullptr);
}

TEST(CopyFileTest, CopiesWholeFilesAndTruncatesTheDestination) {
    TempFolder folder;
    // The size is just over 3 MiB and not a whole number of MiB. Its bytes mix the index with its
    // 4096-byte block number, so a lost or shifted block changes the content.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    WriteTextFile(folder / "big", big);
    EXPECT_EQ(CopyFile((folder / "big").c_str(), (folder / "copy").c_str(), 0, 0640), 1);
    EXPECT_EQ(ReadTextFile(folder / "copy"), big);
    struct stat status {};
    ASSERT_EQ(stat((folder / "copy").c_str(), &status), 0);
    // The umask can be read only by setting it, so it is put straight back.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0640u & ~mask);

    // Copying 3 bytes onto the 3 MiB copy checks that the destination is truncated.
    WriteTextFile(folder / "short", "abc");
    EXPECT_EQ(CopyFile((folder / "short").c_str(), (folder / "copy").c_str(), 0, 0644), 1);
    EXPECT_EQ(ReadTextFile(folder / "copy"), "abc");
}

// Each of these copies returns 0: an exclusive copy (third argument 1) onto an existing file, a
// copy onto itself, and a copy from a missing source. The first two leave the text unchanged, and
// the last creates no file.
TEST(CopyFileTest, FailsWithoutHarmOnExistingExclusiveTargetsAndOnItself) {
    TempFolder folder;
    WriteTextFile(folder / "from", "new");
    WriteTextFile(folder / "to", "existing");
    EXPECT_EQ(CopyFile((folder / "from").c_str(), (folder / "to").c_str(), 1, 0644), 0);
    EXPECT_EQ(ReadTextFile(folder / "to"), "existing");
    EXPECT_EQ(CopyFile((folder / "to").c_str(), (folder / "to").c_str(), 0, 0644), 0);
    EXPECT_EQ(ReadTextFile(folder / "to"), "existing");
    EXPECT_EQ(CopyFile((folder / "missing").c_str(), (folder / "other").c_str(), 0, 0644), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "other"));
}

}  // namespace
