// The walk held against the dynamic loader itself. For every case of the
// loader table, every test plug-in, every plug-in Debian installed and a
// plug-in whose libraries come through a crafted LD_LIBRARY_PATH, the
// loader in its list mode (run on the test's own files and on Debian's
// only: a file no one has judged is never handed to it) names every path it
// tries (LD_DEBUG=libs) and every file it takes; each must be among the
// paths the walk looked at. A glibc that looks somewhere new fails here
// instead of opening a hole.
#include "common/LoaderCases.h"
#include "common/TestPlugins.h"
#include "platform/ElfNeeded.h"
#include "platform/LibrarySearch.h"
#include "platform/LoaderFolders.h"
#include "platform/SafePath.h"

#include <elf.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoader = "/lib64/ld-linux-x86-64.so.2";

// What the loader tried and took for `file`, listing what it would load.
struct LoaderRun {
    bool ran = false;
    std::vector<std::string> paths;  // tried, then taken
    std::string output;
};

// How the loader runs: from `workingFolder` (empty: the test's own), with
// `libraryPath` as LD_LIBRARY_PATH (nothing: not set).
struct RunIn {
    std::string workingFolder;
    std::optional<std::string> libraryPath;
};

// The test's own LD_LIBRARY_PATH, as the walk read it at the start.
RunIn asStarted() {
    const char* value = std::getenv("LD_LIBRARY_PATH");
    return {std::string(), value ? std::optional<std::string>(value) : std::nullopt};
}

LoaderRun runLoader(const std::string& file, const RunIn& in) {
    LoaderRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    if (!in.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, in.workingFolder.c_str());
    // ldd's way into list mode: a library that is missing is listed as
    // "not found" and the listing goes on.
    std::vector<std::string> environment = {"LD_TRACE_LOADED_OBJECTS=1", "LD_DEBUG=libs"};
    if (in.libraryPath)
        environment.push_back("LD_LIBRARY_PATH=" + *in.libraryPath);
    for (char** variable = environ; *variable; ++variable)
        if (std::string(*variable).rfind("LD_", 0) != 0)
            environment.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string loader = kLoader;
    std::string argument = file;
    char* argv[] = {loader.data(), argument.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, kLoader, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return run;
    int status = 0;
    ::waitpid(child, &status, 0);
    run.ran = WIFEXITED(status);
    std::size_t start = 0;
    while (start < run.output.size()) {
        std::size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        const std::string line = run.output.substr(start, end - start);
        start = end + 1;
        static const std::string trying = "trying file=";
        if (const std::size_t at = line.find(trying); at != std::string::npos) {
            run.paths.push_back(line.substr(at + trying.size()));
            continue;
        }
        // An auxiliary or filter library is named where the loader sets out
        // to load it, and not listed: one by a path is taken from there.
        for (const std::string loading : {"load auxiliary object=", "load filtered object="}) {
            const std::size_t at = line.find(loading);
            const std::size_t by = line.find(" requested by");
            if (at != std::string::npos && by != std::string::npos && by > at + loading.size() &&
                line[at + loading.size()] == '/')
                run.paths.push_back(line.substr(at + loading.size(), by - at - loading.size()));
        }
        // "\tname => /path (0x...)"; "=> not found" names no path; a library
        // needed by a path (and the loader itself) is "\t/path (0x...)".
        const std::size_t arrow = line.find(" => /");
        const std::size_t address = line.rfind(" (0x");
        if (arrow != std::string::npos && address != std::string::npos && address > arrow)
            run.paths.push_back(line.substr(arrow + 4, address - arrow - 4));
        else if (line.rfind("\t/", 0) == 0 && address != std::string::npos && line.substr(1, address - 1) != kLoader)
            run.paths.push_back(line.substr(1, address - 1));
    }
    return run;
}

// The paths the loader tried or took for the executable `file`, run as `in`
// says, that the walk did not look at; the walk's verdict in `verdict`.
std::vector<std::string> missedByTheWalk(const std::string& file, LibraryVerdict* verdict = nullptr,
                                         const RunIn& in = asStarted()) {
    const std::optional<ResolvedPath> resolved = ResolvePath(file);
    EXPECT_TRUE(resolved) << file;
    if (!resolved)
        return {};
    const std::optional<ElfFileFacts> facts = ReadElfFile(resolved->path);
    EXPECT_TRUE(facts) << file;
    if (!facts)
        return {};
    LibraryWalk walk;
    {
        testplugins::InWorkingFolder working(in.workingFolder);
        walk = WalkLibraries(resolved->path, *facts);
    }
    if (verdict)
        *verdict = walk.verdict;
    const LoaderRun run = runLoader(resolved->path, in);
    EXPECT_TRUE(run.ran) << run.output;
    EXPECT_FALSE(run.paths.empty()) << run.output;
    std::vector<std::string> missed;
    for (const std::string& path : run.paths)
        if (!walk.lookedAt.count(path))
            missed.push_back(path);
    return missed;
}

// Every x86-64 ELF shared object below `folder`, links to folders followed.
std::vector<std::string> sharedObjectsBelow(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".so" || !it->is_regular_file(ec))
            continue;
        const std::optional<ResolvedPath> resolved = ResolvePath(it->path().string());
        if (!resolved)
            continue;
        const std::optional<ElfFileFacts> facts = ReadElfFile(resolved->path);
        if (facts && facts->is64 && facts->machine == EM_X86_64)
            found.push_back(it->path().string());
    }
    return found;
}

}  // namespace

TEST(LoaderOracle, EveryLoaderCaseIsJudgedAndTheLoaderTriesNothingUnseen) {
    testplugins::TemporaryFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // other users pass through
    const std::string root = fs::canonical(folder.path()).string();
    const std::string plugins = root + "/plugins";
    fs::create_directories(plugins);
    ASSERT_EQ(chmod(plugins.c_str(), 0755), 0);
    const std::vector<testplugins::LoaderCase> cases = testplugins::placeLoaderCases(plugins, root);
    ASSERT_FALSE(cases.empty());
    const std::string whyLeftOut = testplugins::whyOtherUsersCasesAreLeftOut();
    std::string leftOut;
    for (const testplugins::LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsOtherUser && !whyLeftOut.empty()) {
            leftOut += " " + c.name;
            continue;
        }
        RunIn in = asStarted();
        in.workingFolder = c.workingFolder;
        LibraryVerdict verdict = LibraryVerdict::NotJudgedInTime;
        EXPECT_EQ(missedByTheWalk(c.executable, &verdict, in), std::vector<std::string>());
        EXPECT_EQ(verdict, c.othersCanChoose ? LibraryVerdict::OthersCanChoose : LibraryVerdict::OwnOnly);
    }
    if (!leftOut.empty())
        GTEST_SKIP() << whyLeftOut << "; left out:" << leftOut;
}

// Libraries found only through LD_LIBRARY_PATH: an empty entry (the folder
// the program runs in), a folder anybody may write to, an entry with
// "$LIB" and one with "$PLATFORM". The plug-in's RPATH folder is its own
// and empty; its library comes through "$LIB", what that needs through the
// empty entry, and what that needs from the RUNPATH "$ORIGIN/deps" of a
// library the loader found by a relative path. The walk reads the same
// LD_LIBRARY_PATH as the loader, given it as the program's start would.
// Tokens spelt in braces, and words that only begin as one does, are read
// as the loader reads them.
TEST(LoaderOracle, TheLoaderTriesNothingUnseenThroughLibraryPath) {
    using testplugins::testLibrary;
    testplugins::TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    const std::string executable = root + "/plugins/Kit.vst/Contents/x86_64-linux/Kit.so";
    ASSERT_TRUE(testplugins::placeWithSearchPath("TestDrummerRpath.vst", executable, "$ORIGIN/lib"));
    fs::create_directories(fs::path(executable).parent_path() / "lib");
    for (const char* sub : {"here", "open", "env/lib/x86_64-linux-gnu", "platform/xeon_phi"})
        fs::create_directories(root + "/" + sub);
    ASSERT_EQ(chmod((root + "/open").c_str(), 0777), 0);
    fs::copy_file(testLibrary("chain-bare/libtdpayload.so"), root + "/env/lib/x86_64-linux-gnu/libtdpayload.so");
    ASSERT_TRUE(testplugins::placeLibraryWithSearchPath(testLibrary("leaf-runpath/libtdleaf.so"),
                                                        root + "/here/libtdleaf.so", "$ORIGIN/deps"));
    fs::create_directories(root + "/here/deps");
    fs::copy_file(testLibrary("chain/libtdend.so"), root + "/here/deps/libtdend.so");
    const RunIn in{root + "/here", ":" + root + "/open:" + root + "/env/$LIB:" + root + "/platform/$PLATFORM;" + root +
                                       "/braced/${LIB}/${PLATFORM}x:" + root + "/words/$LIBRARY/$PLATFORMS/$FOO"};
    SetStartupLibraryPath(in.libraryPath);
    LibraryVerdict verdict = LibraryVerdict::NotJudgedInTime;
    EXPECT_EQ(missedByTheWalk(executable, &verdict, in), std::vector<std::string>());
    EXPECT_EQ(verdict, LibraryVerdict::OwnOnly);
    UseStartupLibraryPath();
}

TEST(LoaderOracle, TheLoaderTriesNothingUnseenForTheTestPlugins) {
    const std::vector<std::string> executables = sharedObjectsBelow(testplugins::pluginDir());
    ASSERT_FALSE(executables.empty());
    for (const std::string& executable : executables) {
        SCOPED_TRACE(executable);
        EXPECT_EQ(missedByTheWalk(executable), std::vector<std::string>());
    }
}

// Debian's plug-ins (dpf-plugins-vst and lsp-plugins-vst among the
// packages scripts/setup installs; whatever else is there) are all the
// system's: none is asked about.
TEST(LoaderOracle, DebiansPluginsAreTheSystemsAndTheLoaderTriesNothingUnseen) {
    std::vector<std::string> executables;
    for (const char* folder : {"/usr/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/vst", "/usr/local/lib/lxvst"}) {
        const std::vector<std::string> found = sharedObjectsBelow(folder);
        executables.insert(executables.end(), found.begin(), found.end());
    }
    if (executables.empty())
        GTEST_SKIP() << "no VST 2 plug-in of Debian's is installed (packages dpf-plugins-vst, lsp-plugins-vst)";
    for (const std::string& executable : executables) {
        SCOPED_TRACE(executable);
        LibraryVerdict verdict = LibraryVerdict::NotJudgedInTime;
        EXPECT_EQ(missedByTheWalk(executable, &verdict), std::vector<std::string>());
        EXPECT_EQ(verdict, LibraryVerdict::OwnOnly);
    }
}
