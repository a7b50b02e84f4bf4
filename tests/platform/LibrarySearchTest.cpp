// Whether another user could choose a library a plug-in brings in: the
// folders of its own search path and the needed names that are paths, with
// "$ORIGIN" taken as the dynamic loader takes it.
#include "common/TestPlugins.h"
#include "platform/LibrarySearch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(LibrarySearch, OriginIsExpandedAsTheLoaderDoesAndNoOtherToken) {
    struct Case {
        const char* text;
        const char* expanded;  // null: another '$' is left
    };
    const Case cases[] = {
        {"$ORIGIN/lib", "/o/lib"},   {"${ORIGIN}/lib", "/o/lib"}, {"$ORIGIN", "/o"},
        {"a:$ORIGIN/x", "a:/o/x"},   {"/usr/lib", "/usr/lib"},    {"", ""},
        {"$ORIGINAL", nullptr},      {"$ORIGIN_2", nullptr},      {"$LIB", nullptr},
        {"${LIB}", nullptr},         {"$ORIGIN/$PLATFORM", nullptr}, {"$", nullptr},
        {"${ORIGIN", nullptr},       {"$$ORIGIN", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> got = ExpandOrigin(c.text, "/o");
        if (c.expanded)
            EXPECT_EQ(got, std::optional<std::string>(c.expanded)) << c.text;
        else
            EXPECT_FALSE(got) << c.text;
    }
}

TEST(LibrarySearch, SearchFoldersAndPathNamesOthersCouldUseAreSeen) {
    testplugins::TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    // The plug-in in a folder of the user's own, with its own lib folder;
    // beside it a folder anybody may write to, and one like /tmp.
    for (const char* sub : {"plugin/lib", "open", "tmp"})
        fs::create_directories(root + "/" + sub);
    ASSERT_EQ(chmod((root + "/open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((root + "/tmp").c_str(), 01777), 0);
    const std::string executable = root + "/plugin/Kit.so";

    struct Case {
        std::vector<std::string> searchPaths;
        std::vector<std::string> needed;
        bool othersCan;
    };
    const Case cases[] = {
        {{}, {"libc.so.6", "libX11.so.6"}, false},
        {{"$ORIGIN/lib"}, {}, false},
        {{"${ORIGIN}:$ORIGIN/lib:/usr/lib"}, {}, false},
        {{"$ORIGIN/missing/lib"}, {}, false},
        {{"$ORIGIN/../open"}, {}, true},
        {{root + "/open/missing"}, {}, true},
        {{root + "/tmp"}, {}, true},
        {{root + "/tmp/build/lib"}, {}, true},
        {{"/usr/lib", root + "/open"}, {}, true},
        {{"$ORIGIN/lib", root + "/open"}, {}, true},
        {{""}, {}, true},
        {{"/usr/lib:"}, {}, true},
        {{"/usr/lib::/lib"}, {}, true},
        {{"lib"}, {}, true},
        {{"$LIB"}, {}, true},
        {{"$ORIGIN/$PLATFORM"}, {}, true},
        {{"$ORIGINAL/lib"}, {}, true},
        {{}, {"$ORIGIN/lib/libown.so"}, false},
        {{}, {"./libown.so"}, true},
        {{}, {"lib/libown.so"}, true},
        {{}, {root + "/open/libtheirs.so"}, true},
        {{}, {root + "/tmp/libtheirs.so"}, true},
        {{}, {"$LIB/libown.so"}, true},
        // A name without '/' is looked for, not opened as it stands.
        {{}, {"lib$LIB.so"}, false},
    };
    for (const Case& c : cases) {
        ElfFileFacts facts;
        facts.searchPaths = c.searchPaths;
        facts.needed = c.needed;
        EXPECT_EQ(OthersCanChooseLibraries(executable, facts), c.othersCan)
            << ::testing::PrintToString(c.searchPaths) << " " << ::testing::PrintToString(c.needed);
    }
}
