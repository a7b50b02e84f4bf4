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

// What the plug-in's own libraries bring in: every file of a needed name in
// every folder the names are looked for in, each judged as the plug-in is.
TEST(LibrarySearch, LibrariesTheLibrariesBringInAreJudged) {
    using testplugins::testLibrary;
    struct Library {
        const char* source;      // a test library
        const char* target;      // below the case's folder
        const char* searchPath;  // rewritten into it; null: kept as built
    };
    struct Case {
        const char* name;
        std::vector<std::string> searchPaths;  // the plug-in's, "$ORIGIN" its folder "plugin"
        std::vector<std::string> needed;
        std::vector<Library> libraries;
        bool othersCan;
        LibraryWalkBounds bounds = {};
    };
    // "open" is a folder anybody may write to.
    const std::vector<Case> cases = {
        {"needed names found nowhere are the system's", {"$ORIGIN/lib"}, {"libc.so.6"}, {}, false},
        {"a circle of the user's own", {"$ORIGIN/lib"}, {"libtdpayload.so"},
         {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "$ORIGIN"},
          {"leaf-back/libtdleaf.so", "plugin/lib/libtdleaf.so", nullptr}},
         false},
        {"deeper than the bound", {"$ORIGIN/lib"}, {"libtdpayload.so"},
         {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "$ORIGIN"},
          {"leaf-back/libtdleaf.so", "plugin/lib/libtdleaf.so", nullptr}},
         true, {16, 1}},
        {"more than the bound", {"$ORIGIN/lib"}, {"libtdpayload.so"},
         {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "$ORIGIN"},
          {"leaf-back/libtdleaf.so", "plugin/lib/libtdleaf.so", nullptr}},
         true, {1, 16}},
        // The loader takes the second when the first is built for another
        // machine.
        {"a second file of the name", {"$ORIGIN/one:$ORIGIN/two"}, {"libtdpayload.so"},
         {{"libtdpayload.so", "plugin/one/libtdpayload.so", nullptr},
          {"chain-runpath/libtdpayload.so", "plugin/two/libtdpayload.so", "ROOT/open"}},
         true},
        {"a needed path", {}, {"$ORIGIN/lib/libtdpayload.so"},
         {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "ROOT/open"}}, true},
        // An RPATH of the plug-in is where a library without a search path
        // of its own finds what it needs.
        {"inherited", {"$ORIGIN/lib"}, {"libtdpayload.so"},
         {{"chain-bare/libtdpayload.so", "plugin/lib/libtdpayload.so", nullptr},
          {"leaf-runpath/libtdleaf.so", "plugin/lib/libtdleaf.so", "ROOT/open"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplugins::TemporaryFolder folder;
        const std::string root = fs::canonical(folder.path()).string();
        fs::create_directories(root + "/plugin");
        fs::create_directories(root + "/open");
        ASSERT_EQ(chmod((root + "/open").c_str(), 0777), 0);
        for (const Library& library : c.libraries) {
            const std::string target = root + "/" + library.target;
            fs::create_directories(fs::path(target).parent_path());
            if (library.searchPath) {
                std::string searchPath = library.searchPath;
                if (searchPath.rfind("ROOT", 0) == 0)
                    searchPath = root + searchPath.substr(4);
                ASSERT_TRUE(testplugins::placeLibraryWithSearchPath(testLibrary(library.source), target, searchPath));
            } else {
                const std::string source =
                    std::string(library.source) == "libtdpayload.so" ? testplugins::payloadLibrary() : testLibrary(library.source);
                ASSERT_TRUE(fs::copy_file(source, target));
            }
        }
        ElfFileFacts facts;
        facts.searchPaths = c.searchPaths;
        facts.needed = c.needed;
        SetLibraryWalkBounds(c.bounds);
        EXPECT_EQ(OthersCanChooseLibraries(root + "/plugin/Kit.so", facts), c.othersCan);
        SetLibraryWalkBounds();
    }
}
