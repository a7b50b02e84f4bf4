// Whether another user could choose a library a plug-in brings in: the
// folders of its own search path and the needed names that are paths, with
// "$ORIGIN" taken as the dynamic loader takes it, what the libraries found
// bring in, and the bounds of the walk. (The loader's own cases, held
// against the loader itself: LoaderOracleTest.cpp.)
#include "common/CraftedCache.h"
#include "common/CraftedElf.h"
#include "common/LoaderCases.h"
#include "common/TestPlugins.h"
#include "engine/Watchdog.h"
#include "platform/LibrarySearch.h"
#include "platform/LoaderFolders.h"
#include "platform/LoaderTokens.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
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
        std::vector<std::string> names;  // needed, auxiliary or filter: each alike
        bool othersCan;
        bool unreadableNames = false;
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
        {{}, {"${ORIGIN}/lib/libown.so"}, false},
        // "${ORIGIN}-x.so" is a path once filled in: beside the plug-in's
        // folder, and the user's.
        {{}, {"${ORIGIN}-x.so"}, false},
        {{}, {"$ORIGIN/../open/libtheirs.so"}, true},
        {{}, {"./libown.so"}, true},
        {{}, {"lib/libown.so"}, true},
        {{}, {root + "/open/libtheirs.so"}, true},
        {{}, {root + "/tmp/libtheirs.so"}, true},
        {{}, {"$LIB/libown.so"}, true},
        // The loader makes "lib$LIB.so" the relative path
        // "liblib/x86_64-linux-gnu.so", opened from wherever the program
        // runs; "$PLATFORM" it fills in as it chooses; another '$' it keeps.
        {{}, {"lib$LIB.so"}, true},
        {{}, {"libdsp-$PLATFORM.so"}, true},
        {{}, {"libdsp-${PLATFORM}.so"}, true},
        {{}, {"lib$FOO.so"}, true},
        // A name that could not be read.
        {{"$ORIGIN/lib"}, {"libc.so.6"}, true, true},
    };
    const std::pair<std::vector<std::string> ElfFileFacts::*, const char*> kinds[] = {
        {&ElfFileFacts::needed, "needed"}, {&ElfFileFacts::auxiliary, "auxiliary"}, {&ElfFileFacts::filters, "filter"}};
    for (const Case& c : cases) {
        for (const auto& [kind, kindName] : kinds) {
            ElfFileFacts facts;
            facts.runPaths = c.searchPaths;
            facts.*kind = c.names;
            facts.hasSymbolTables = true;
            facts.unreadableNames = c.unreadableNames;
            EXPECT_EQ(JudgeLibraries(executable, facts) == LibraryVerdict::OthersCanChoose, c.othersCan)
                << ::testing::PrintToString(c.searchPaths) << " " << kindName << " "
                << ::testing::PrintToString(c.names);
        }
    }
    // What a plug-in that exports nothing would have named is moot: it is
    // never loaded.
    ElfFileFacts exportsNothing;
    exportsNothing.unreadableNames = true;
    EXPECT_EQ(JudgeLibraries(executable, exportsNothing), LibraryVerdict::OwnOnly);
}

// What the plug-in's own libraries bring in: every file of a needed,
// auxiliary or filter name in every folder the loader looks for it in
// (LD_LIBRARY_PATH as the program started with it and the loader's cache
// too), each judged as the plug-in is; past a bound nothing is known.
TEST(LibrarySearch, LibrariesTheLibrariesBringInAreJudged) {
    using testplugins::testLibrary;
    using Verdict = LibraryVerdict;
    struct Library {
        const char* source;      // a test library
        const char* target;      // below the case's folder
        const char* searchPath;  // rewritten into it; null: kept as built
    };
    // "ROOT" in any text of a case is the case's folder.
    struct Case {
        const char* name;
        std::vector<std::string> runPaths = {};  // the plug-in's, "$ORIGIN" its folder "plugin"
        std::vector<std::string> rPaths = {};
        std::vector<std::string> needed = {};
        std::vector<Library> libraries = {};
        Verdict verdict = Verdict::OwnOnly;
        LibraryWalkBounds bounds = {};
        // Which names `needed` are.
        std::vector<std::string> ElfFileFacts::*kind = &ElfFileFacts::needed;
        // LD_LIBRARY_PATH as the program started with it (none: as it did),
        // and the folder it runs in.
        std::optional<std::string> libraryPath = std::nullopt;
        std::string workingFolder = "";
        // The loader's cache: library names and their paths (none: the
        // system's).
        std::vector<std::pair<std::string, std::string>> cached = {};
    };
    const std::vector<Library> circle = {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "$ORIGIN"},
                                         {"leaf-back/libtdleaf.so", "plugin/lib/libtdleaf.so", nullptr}};
    // "open" is a folder anybody may write to. A library of the user's in
    // the plug-in's "lib", whose RUNPATH names it; and, found elsewhere, a
    // library without a search path that needs it.
    const Library openLeaf = {"leaf-runpath/libtdleaf.so", "plugin/lib/libtdleaf.so", "ROOT/open"};
    const auto needingLeaf = [](const char* target) { return Library{"chain-bare/libtdpayload.so", target, nullptr}; };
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
        // Auxiliary and filter libraries are looked for as needed ones are.
        {.name = "an auxiliary library",
         .runPaths = {"$ORIGIN/lib"},
         .needed = {"libtdpayload.so"},
         .libraries = {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "ROOT/open"}},
         .verdict = Verdict::OthersCanChoose,
         .kind = &ElfFileFacts::auxiliary},
        {.name = "a filter library",
         .runPaths = {"$ORIGIN/lib"},
         .needed = {"libtdpayload.so"},
         .libraries = {{"chain-runpath/libtdpayload.so", "plugin/lib/libtdpayload.so", "ROOT/open"}},
         .verdict = Verdict::OthersCanChoose,
         .kind = &ElfFileFacts::filters},
        // The time bound holds from the start: the plug-in's own search
        // path is not judged past it either.
        {.name = "past the time bound before the plug-in's own folders",
         .runPaths = {"ROOT/open"},
         .verdict = Verdict::NotJudgedInTime,
         .bounds = {512, 16, 65536, std::chrono::milliseconds(-1)}},
        // Found only through LD_LIBRARY_PATH, every entry as the loader
        // reads it: a library of the user's environment, not judged itself,
        // whose needs are looked for in the RPATH folders it inherits from
        // the plug-in, where one has a RUNPATH into a folder anybody may
        // write to.
        {.name = "through an LD_LIBRARY_PATH entry with $LIB",
         .rPaths = {"$ORIGIN/lib"},
         .needed = {"libtdpayload.so"},
         .libraries = {needingLeaf("env/lib/x86_64-linux-gnu/libtdpayload.so"), openLeaf},
         .verdict = Verdict::OthersCanChoose,
         .libraryPath = "/nowhere:ROOT/env/$LIB"},
        {.name = "through an LD_LIBRARY_PATH entry with $PLATFORM, for a platform not this machine's",
         .rPaths = {"$ORIGIN/lib"},
         .needed = {"libtdpayload.so"},
         .libraries = {needingLeaf("env/xeon_phi/libtdpayload.so"), openLeaf},
         .verdict = Verdict::OthersCanChoose,
         .libraryPath = "ROOT/env/${PLATFORM}"},
        {.name = "through an empty LD_LIBRARY_PATH entry, the folder the program runs in",
         .rPaths = {"$ORIGIN/lib"},
         .needed = {"libtdpayload.so"},
         .libraries = {needingLeaf("here/libtdpayload.so"), openLeaf},
         .verdict = Verdict::OthersCanChoose,
         .libraryPath = "/nowhere:",
         .workingFolder = "here"},
        {.name = "through an LD_LIBRARY_PATH folder anybody may write to",
         .rPaths = {"$ORIGIN/lib"},
         .needed = {"libtdpayload.so"},
         .libraries = {needingLeaf("open/libtdpayload.so"), openLeaf},
         .verdict = Verdict::OthersCanChoose,
         .libraryPath = "ROOT/open"},
        {.name = "the user's environment's choice, not judged itself",
         .rPaths = {"$ORIGIN/lib"},
         .needed = {"libtdpayload.so"},
         .libraries = {{"libtdpayload.so", "open/libtdpayload.so", nullptr}},
         .verdict = Verdict::OwnOnly,
         .libraryPath = "ROOT/open"},
        // Found only through the loader's cache.
        {.name = "through the loader's cache",
         .rPaths = {"$ORIGIN/lib"},
         .needed = {"libtdcached.so"},
         .libraries = {needingLeaf("cached/libtdcached.so"), openLeaf},
         .verdict = Verdict::OthersCanChoose,
         .cached = {{"libtdcached.so", "ROOT/cached/libtdcached.so"}}},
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
        const auto placed = [&](std::string text) {
            for (std::size_t at; (at = text.find("ROOT")) != std::string::npos;)
                text.replace(at, 4, root);
            return text;
        };
        const auto allPlaced = [&](std::vector<std::string> texts) {
            for (std::string& text : texts)
                text = placed(text);
            return texts;
        };
        ElfFileFacts facts;
        facts.runPaths = allPlaced(c.runPaths);
        facts.rPaths = allPlaced(c.rPaths);
        facts.*c.kind = c.needed;
        facts.hasSymbolTables = true;
        if (c.libraryPath)
            SetStartupLibraryPath(placed(*c.libraryPath));
        if (!c.cached.empty()) {
            std::vector<testplugins::CacheEntry> entries;
            for (const auto& [name, path] : c.cached)
                entries.emplace_back(0x0303, name, placed(path));
            ASSERT_TRUE(testplugins::writeLoaderCache(root + "/ld.so.cache", entries));
            SetLoaderCacheFile(root + "/ld.so.cache");
        }
        const std::string working = c.workingFolder.empty() ? "" : root + "/" + c.workingFolder;
        fs::create_directories(working.empty() ? root : working);
        SetLibraryWalkBounds(c.bounds);
        {
            testplugins::InWorkingFolder in(working);
            EXPECT_EQ(JudgeLibraries(root + "/plugin/Kit.so", facts), c.verdict);
        }
        SetLibraryWalkBounds();
        SetLoaderCacheFile();
        UseStartupLibraryPath();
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

// A file of the user's whose own search path alone takes long to follow
// (see manySearchFolders): the judgement comes back within the watchdog,
// the time bound covering the judging of that search path too, and knows
// nothing.
TEST(LibrarySearch, ManySearchFoldersEndAtTheBoundsUnjudged) {
    testplugins::TemporaryFolder folder;
    const std::string file = fs::canonical(folder.path()).string() + "/Many.so";
    ASSERT_TRUE(testplugins::writeCraftedElf(file, testplugins::manySearchFolders()));
    const std::optional<ElfFileFacts> facts = ReadElfFile(file);
    ASSERT_TRUE(facts);
    ASSERT_EQ(AllSearchPaths(*facts).size(), 2048u);
    Watchdog watchdog(60);
    EXPECT_EQ(WalkLibraries(file, *facts).verdict, LibraryVerdict::NotJudgedInTime);
}
