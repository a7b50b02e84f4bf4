// Whether another user could choose a library a plug-in brings in: the
// folders of its own search path and the needed names that are paths, with
// "$ORIGIN" taken as the dynamic loader takes it, what the libraries found
// bring in, and the bounds of the walk. (The loader's own cases, held
// against the loader itself: LoaderOracleTest.cpp.)
#include "common/CraftedElf.h"
#include "common/TestPlugins.h"
#include "engine/Watchdog.h"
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
        facts.runPaths = c.searchPaths;
        facts.needed = c.needed;
        EXPECT_EQ(JudgeLibraries(executable, facts) == LibraryVerdict::OthersCanChoose, c.othersCan)
            << ::testing::PrintToString(c.searchPaths) << " " << ::testing::PrintToString(c.needed);
    }
}

// What the plug-in's own libraries bring in: every file of a needed name in
// every folder the loader looks for it in, each judged as the plug-in is;
// past a bound nothing is known.
TEST(LibrarySearch, LibrariesTheLibrariesBringInAreJudged) {
    using testplugins::testLibrary;
    using Verdict = LibraryVerdict;
    struct Library {
        const char* source;      // a test library
        const char* target;      // below the case's folder
        const char* searchPath;  // rewritten into it; null: kept as built
    };
    struct Case {
        const char* name;
        std::vector<std::string> runPaths;  // the plug-in's, "$ORIGIN" its folder "plugin"
        std::vector<std::string> rPaths;
        std::vector<std::string> needed;
        std::vector<Library> libraries;
        Verdict verdict;
        LibraryWalkBounds bounds = {};
    };
    const std::vector<Library> circle = {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "$ORIGIN"},
                                         {"leaf-back/libtdleaf.so", "plugin/lib/libtdleaf.so", nullptr}};
    // "open" is a folder anybody may write to.
    const std::vector<Case> cases = {
        {"needed names found nowhere are the system's", {"$ORIGIN/lib"}, {}, {"libc.so.6"}, {}, Verdict::OwnOnly},
        {"a circle of the user's own", {"$ORIGIN/lib"}, {}, {"libtdpayload.so"}, circle, Verdict::OwnOnly},
        {"deeper than the bound", {"$ORIGIN/lib"}, {}, {"libtdpayload.so"}, circle, Verdict::NotJudgedInTime,
         {512, 1}},
        {"more files than the bound", {"$ORIGIN/lib"}, {}, {"libtdpayload.so"}, circle, Verdict::NotJudgedInTime,
         {1, 16}},
        {"more paths than the bound", {"$ORIGIN/lib"}, {}, {"libtdpayload.so"}, circle, Verdict::NotJudgedInTime,
         {512, 16, 8}},
        {"longer than the time bound", {"$ORIGIN/lib"}, {}, {"libtdpayload.so"}, circle, Verdict::NotJudgedInTime,
         {512, 16, 65536, std::chrono::milliseconds(-1)}},
        // The loader takes the second when the first is built for another
        // machine.
        {"a second file of the name", {"$ORIGIN/one:$ORIGIN/two"}, {}, {"libtdpayload.so"},
         {{"libtdpayload.so", "plugin/one/libtdpayload.so", nullptr},
          {"chain-runpath/libtdpayload.so", "plugin/two/libtdpayload.so", "ROOT/open"}},
         Verdict::OthersCanChoose},
        {"a needed path", {}, {}, {"$ORIGIN/lib/libtdpayload.so"},
         {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "ROOT/open"}}, Verdict::OthersCanChoose},
        // An RPATH of the plug-in is where a library without a search path
        // of its own finds what it needs; a RUNPATH is the plug-in's alone.
        {"an RPATH is passed on", {}, {"$ORIGIN/lib"}, {"libtdpayload.so"},
         {{"chain-bare/libtdpayload.so", "plugin/lib/libtdpayload.so", nullptr},
          {"leaf-runpath/libtdleaf.so", "plugin/lib/libtdleaf.so", "ROOT/open"}},
         Verdict::OthersCanChoose},
        {"a RUNPATH is not passed on", {"$ORIGIN/lib"}, {}, {"libtdpayload.so"},
         {{"chain-bare/libtdpayload.so", "plugin/lib/libtdpayload.so", nullptr},
          {"leaf-runpath/libtdleaf.so", "plugin/lib/libtdleaf.so", "ROOT/open"}},
         Verdict::OwnOnly},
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
        facts.runPaths = c.runPaths;
        facts.rPaths = c.rPaths;
        facts.needed = c.needed;
        SetLibraryWalkBounds(c.bounds);
        EXPECT_EQ(JudgeLibraries(root + "/plugin/Kit.so", facts), c.verdict);
        SetLibraryWalkBounds();
    }
}

// The walk bomb (see walkBomb): the judgement comes back (on a slow machine
// well within the watchdog) and knows nothing.
TEST(LibrarySearch, AWalkBombEndsAtTheBoundsUnjudged) {
    testplugins::TemporaryFolder folder;
    const std::string bomb = fs::canonical(folder.path()).string() + "/Bomb.so";
    ASSERT_TRUE(testplugins::writeCraftedElf(bomb, testplugins::walkBomb()));
    EXPECT_LT(fs::file_size(bomb), 48u * 1024);
    const std::optional<ElfFileFacts> facts = ReadElfFile(bomb);
    ASSERT_TRUE(facts);
    ASSERT_EQ(facts->needed.size(), 1024u);
    Watchdog watchdog(60);
    const LibraryWalk walk = WalkLibraries(bomb, *facts);
    EXPECT_EQ(walk.verdict, LibraryVerdict::NotJudgedInTime);
    EXPECT_LE(walk.lookedAt.size(), LibraryWalkBounds().candidates);
}
