// The command line of the real program, run as a child process on the
// test's display with a home folder of its own.
#include "ShellTestSupport.h"

#include "app/shell/Preferences.h"
#include "common/HeldLock.h"
#include "common/OtherUser.h"
#include "common/TestPlugins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

std::string programPath() {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? length : 0);
    return path.substr(0, path.rfind('/')) + "/../src/app/tandor";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The started program; its standard error goes to a file.
struct Program {
    pid_t pid = -1;
    std::string errPath;

    std::string outPath;

    Program(const std::vector<std::string>& args, const std::string& folder) {
        errPath = folder + "/stderr.txt";
        outPath = folder + "/stdout.txt";
        std::vector<std::string> all{programPath()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The exit status, or -1000 when it did not end in time (then killed).
    int wait(std::chrono::seconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1000;
    }

    std::string errors() const { return readFile(errPath); }
    std::string output() const { return readFile(outPath); }
};

// The top-level X window named `title`, searched below the root: a dialog
// (a window transient for another) or a window that is not one.
Window findWindow(Display* display, Window window, const std::string& title, bool dialog) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        Window owner = 0;
        if (match && (XGetTransientForHint(display, window, &owner) != 0) == dialog)
            return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = findWindow(display, children[i], title, dialog);
        if (children)
            XFree(children);
    }
    return found;
}

// Asks the window named `title` to close as a window manager would; false
// when it did not appear in time.
bool closeWindow(const std::string& title, std::chrono::seconds timeout, bool dialog = false) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const auto end = std::chrono::steady_clock::now() + timeout;
    Window window = 0;
    while (!window && std::chrono::steady_clock::now() < end) {
        window = findWindow(display, DefaultRootWindow(display), title, dialog);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

}  // namespace

TEST(CommandLine, RefusedArgumentsEndTheStart) {
    struct Case {
        std::vector<std::string> args;
        const char* stderrText;  // null: the library's usage text
    };
    const Case cases[] = {
        {{"project.TDP"}, "Project argument is not a tdp file.\n"},
        {{"a"}, "Project argument is not a tdp file.\n"},
        {{"-log", "/nonexistent-folder/log.txt"},
         "Could not open log file: Cannot look up \"nonexistent-folder\" on the way to "
         "\"/nonexistent-folder/log.txt\": No such file or directory.\n"},
        {{"--verbose"}, nullptr},
        {{"-x"}, nullptr},
        {{"-log"}, nullptr},
        {{"one.tdp", "two.tdp"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempHome home;
        Program program(c.args, home.path());
        const int status = program.wait(std::chrono::seconds(20));
        EXPECT_NE(status, 0);
        EXPECT_NE(status, -1000);
        if (c.stderrText)
            EXPECT_EQ(program.errors(), c.stderrText);
        else
            EXPECT_NE(program.errors().find("Usage"), std::string::npos) << program.errors();
    }
}

TEST(CommandLine, HelpPrintsTheUsageAsTheReadmeWritesIt) {
    std::ifstream readmeFile(std::string(TANDOR_SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << readmeFile.rdbuf();
    ASSERT_NE(readme.str().find("`tandor [-log file] [project.tdp]`"), std::string::npos);
    for (const char* ask : {"--help", "-h"}) {
        SCOPED_TRACE(ask);
        TempHome home;
        Program program({ask}, home.path());
        EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0);
        EXPECT_EQ(program.output().rfind("Usage: tandor [-log file] [project.tdp]\n", 0), 0u) << program.output();
        EXPECT_EQ(program.errors(), "");
    }
    // A refused command line shows the same usage.
    TempHome home;
    Program wrong({"--verbose"}, home.path());
    EXPECT_NE(wrong.wait(std::chrono::seconds(20)), 0);
    EXPECT_NE(wrong.errors().find("Usage: tandor [-log file] [project.tdp]\n"), std::string::npos) << wrong.errors();
}

TEST(CommandLine, AProjectGivenAsTheLogIsRefusedAndKept) {
    for (const char* name : {"song.tdp", "SONG.TDP"}) {
        SCOPED_TRACE(name);
        TempHome home;
        const std::string song = home.path() + "/" + name;
        const std::string saved = "SaveFileVersion 5\ntempo 97\nDrummers\n";
        {
            std::ofstream out(song, std::ios::binary);
            out << saved;
        }
        Program program({"-log", song}, home.path());
        const int status = program.wait(std::chrono::seconds(20));
        EXPECT_NE(status, 0);
        EXPECT_NE(status, -1000);
        EXPECT_EQ(program.errors(), "A log file name must not end in .tdp: that is a project file.\n");
        EXPECT_EQ(readFile(song), saved);
    }
}

namespace {

// A log the start refuses: what a test puts where the log is named.
struct LogTrap {
    const char* what;
    // Makes the trap in the home folder; gives the log path.
    std::function<std::string(const std::string& home)> setUp;
    const char* reason;
};

const std::string kNotes = "the user's own notes\n";

// Starts the program with each trap's log: the start ends, naming the file
// and the reason, and nothing is written where the log would have gone
// (`reader`, when a trap opens one, reads what reached a FIFO).
void expectEachLogRefused(const std::vector<LogTrap>& traps, int& reader) {
    for (const LogTrap& c : traps) {
        SCOPED_TRACE(c.what);
        TempHome home;
        {
            std::ofstream out(home.path() + "/notes.txt", std::ios::binary);
            out << kNotes;
        }
        const std::string log = c.setUp(home.path());
        struct stat info {};
        const bool regular = lstat(log.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const std::string before = regular ? readFile(log) : "";
        Program program({"-log", log}, home.path());
        const int status = program.wait(std::chrono::seconds(20));
        EXPECT_NE(status, 0);
        EXPECT_NE(status, -1000) << "the start did not end";
        const std::string errors = program.errors();
        EXPECT_EQ(errors.rfind("Could not open log file: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_NE(errors.find("\"" + log + "\""), std::string::npos) << errors;
        EXPECT_EQ(readFile(home.path() + "/notes.txt"), kNotes);
        if (regular) {
            EXPECT_EQ(readFile(log), before);
        }
        if (reader >= 0) {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0) << "the program wrote into the FIFO";
            close(reader);
            reader = -1;
        }
    }
}

}  // namespace

// The log is opened as a save opens a project: never a FIFO (which would
// hold the start for good), a terminal or another device.
TEST(CommandLine, ALogThatIsNoRegularFileEndsTheStart) {
    int reader = -1;
    expectEachLogRefused(
        {
            {"a FIFO nobody reads",
             [&](const std::string& home) {
                 EXPECT_EQ(mkfifo((home + "/log.fifo").c_str(), 0600), 0);
                 return home + "/log.fifo";
             },
             "Not a regular file"},
            {"a FIFO with a reader",
             [&](const std::string& home) {
                 EXPECT_EQ(mkfifo((home + "/log.fifo").c_str(), 0600), 0);
                 reader = open((home + "/log.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                 EXPECT_GE(reader, 0);
                 return home + "/log.fifo";
             },
             "Not a regular file"},
            {"a device", [](const std::string&) { return std::string("/dev/null"); }, "Not a regular file"},
            {"a terminal", [](const std::string&) { return std::string("/dev/tty"); }, "Not a regular file"},
        },
        reader);
}

// Nor is it written where another user could read it or choose where it
// goes: not through a link they could have placed, not into a file of
// theirs, even one everybody may write.
TEST(CommandLine, ALogOfAnotherUsersEndsTheStart) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's link and file can only be made as root";
    int reader = -1;
    expectEachLogRefused(
        {
            {"another user's link in a folder the band shares",
             [](const std::string& home) {
                 EXPECT_TRUE(testplugins::makeBandFolder(home + "/band"));
                 EXPECT_EQ(symlink((home + "/notes.txt").c_str(), (home + "/band/tandor.log").c_str()), 0);
                 EXPECT_EQ(lchown((home + "/band/tandor.log").c_str(), testplugins::kThirdUser,
                                  testplugins::kThirdUser),
                           0);
                 return home + "/band/tandor.log";
             },
             "Another user could have placed the link \"tandor.log\""},
            {"another user's file everybody may write, in a sticky folder",
             [](const std::string& home) {
                 EXPECT_EQ(mkdir((home + "/shared").c_str(), 01777), 0);
                 EXPECT_EQ(chmod((home + "/shared").c_str(), 01777), 0);
                 const std::string theirs = home + "/shared/e.log";
                 std::ofstream(theirs, std::ios::binary) << "the other member's file\n";
                 EXPECT_EQ(chown(theirs.c_str(), testplugins::kThirdUser, testplugins::kThirdUser), 0);
                 EXPECT_EQ(chmod(theirs.c_str(), 0666), 0);
                 return theirs;
             },
             "Another user's file"},
        },
        reader);
}

TEST(CommandLine, TheUsersOwnLinkLeadsToTheLog) {
    TempHome home;
    ASSERT_EQ(mkdir((home.path() + "/logs").c_str(), 0700), 0);
    const std::string target = home.path() + "/logs/debug.log";
    {
        std::ofstream out(target, std::ios::binary);
        out << "the last run's log, which the next one replaces\n";
    }
    const std::string log = home.path() + "/debug.log";
    ASSERT_EQ(symlink("logs/debug.log", log.c_str()), 0);
    // A refused project ends the start once the log is open.
    Program program({"-log", log, "song.TDP"}, home.path());
    EXPECT_NE(program.wait(std::chrono::seconds(20)), 0);
    struct stat info {};
    ASSERT_EQ(lstat(log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    const std::string text = readFile(target);
    EXPECT_EQ(text.find("the last run's log"), std::string::npos) << text;
    EXPECT_NE(text.find("Starting Quillfen tandor"), std::string::npos) << text;
    EXPECT_NE(text.find("Project argument is not a tdp file."), std::string::npos) << text;
}

TEST(CommandLine, RefusedProjectIsLoggedAfterTheStart) {
    TempHome home;
    const std::string log = home.path() + "/debug.log";
    Program program({"-log", log, "song.TDP"}, home.path());
    EXPECT_NE(program.wait(std::chrono::seconds(20)), 0);
    const std::string text = readFile(log);
    const auto start = text.find("Starting Quillfen tandor");
    const auto refused = text.find("Project argument is not a tdp file.");
    EXPECT_NE(start, std::string::npos) << text;
    EXPECT_NE(refused, std::string::npos) << text;
    EXPECT_LT(start, refused);
}

// Points the plug-in folders at the test drummers, so that the start-up
// chooser lists them instead of asking for folders.
void storeTestPluginFolder() {
    Preferences prefs;
    prefs.setString("Path1", wxString::FromUTF8(testplugins::pluginDir()));
}

// Cancels the start-up chooser and waits until it has gone: the main window
// refuses to close while the chooser is up.
bool closeChooser() {
    if (!closeWindow("Quillfen tandor", std::chrono::seconds(30), true))
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (findWindow(display, DefaultRootWindow(display), "Quillfen tandor", true) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XCloseDisplay(display);
    return true;
}

// Cancels the start-up chooser, then closes the main window.
bool closeChooserAndProgram() {
    return closeChooser() && closeWindow("Quillfen tandor", std::chrono::seconds(30), false);
}

// Whether the file at `path` holds `text` within `timeout`.
bool waitForText(const std::string& path, const std::string& text, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (readFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(CommandLine, RunsAndClosesCleanlyLoggingInOrder) {
    TempHome home;
    storeTestPluginFolder();
    const std::string log = home.path() + "/debug.log";
    Program program({"-log", log}, home.path());
    ASSERT_TRUE(closeChooserAndProgram());
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0) << program.errors();
    const std::string text = readFile(log);
    size_t at = 0;
    for (const char* line :
         {"Starting Quillfen tandor", "Successfully parsed command line arguments",
          "Reading preferences", "Creating main host", "Created frame", "Basic app init done",
          "Showing init dialog", "Done showing init dialog", "Closing tandor", "Preferences saved",
          "MIDI terminated", "Plug-ins unloaded", "Stopping audio rendering", "Tandor closed"}) {
        SCOPED_TRACE(line);
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
    // The preferences were written at the close.
    Preferences prefs;
    EXPECT_FALSE(prefs.getString("TimeSigNum").empty());
}

namespace {

// The close writes the preferences, a dozen keys, each under the store's
// lock: with the lock held elsewhere for as long as the holder likes, the
// program still closes (unbounded, it would wait until the lock is let go),
// having waited for it once at most (2 s), the preferences are not written
// to that store and the debug log says why, before the close goes on.
// `prepare` gets the store's lock file, and the reason is the one the log
// gives for the lock.
void expectCloseWhileTheLockIsHeld(const std::function<void(const std::string& lock)>& prepare,
                                   const std::string& reasonBeforeLock, const std::string& reasonAfterLock) {
    // From the close to the preferences written: the one wait and the
    // writes, with room for a slow, busy machine; one wait per key (24 s),
    // or a wait far longer than the one promised, goes past it.
    constexpr std::chrono::seconds kWritten{8};
    TempHome home;
    storeTestPluginFolder();
    const std::string store = UserPreferencesFilePath(kPreferencesIdentifier);
    const std::string lock = store + ".lock";
    prepare(lock);
    const std::string before = readFile(store);
    testplugins::HeldLock held(lock);
    const std::string log = home.path() + "/debug.log";
    Program program({"-log", log}, home.path());
    ASSERT_TRUE(closeChooser());
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(closeWindow("Quillfen tandor", std::chrono::seconds(30), false));
    ASSERT_TRUE(waitForText(log, "Preferences saved", std::chrono::seconds(30))) << readFile(log);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_LT(took, kWritten) << took.count() << " ms";
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0) << program.errors();
    const std::string text = readFile(log);
    const std::string line =
        "Preferences not written to \"" + store + "\": " + reasonBeforeLock + "\"" + lock + "\"" + reasonAfterLock;
    const auto said = text.find(line);
    EXPECT_NE(said, std::string::npos) << text;
    EXPECT_LT(said, text.find("Preferences saved")) << text;
    EXPECT_EQ(readFile(store), before);
}

}  // namespace

// A program of the user's own holds it (stopped, or hung): the close waits
// a short while, once for all its writes.
TEST(CommandLine, APreferenceLockHeldByAnotherProgramHoldsTheCloseOnlyAWhile) {
    expectCloseWhileTheLockIsHeld([](const std::string&) {}, "Another program held the lock ", " past the wait");
}

// Another member of a band whose configuration folder they may write puts a
// lock file of theirs there and holds it: it is not the user's, so it is
// neither used nor waited for.
TEST(CommandLine, AnotherUsersPreferenceLockIsNotWaitedFor) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be made as root";
    expectCloseWhileTheLockIsHeld(
        [](const std::string& lock) {
            const std::string config = std::filesystem::path(lock).parent_path();
            EXPECT_EQ(chown(config.c_str(), static_cast<uid_t>(-1), testplugins::kBandGroup), 0);
            EXPECT_EQ(chmod(config.c_str(), 02775), 0);
            std::filesystem::remove(lock);
            std::ofstream(lock, std::ios::binary).flush();
            EXPECT_EQ(chown(lock.c_str(), testplugins::kThirdUser, testplugins::kThirdUser), 0);
            EXPECT_EQ(chmod(lock.c_str(), 0666), 0);
        },
        "Another user's file ", "");
}

TEST(CommandLine, WithoutTheLogOptionNothingIsLogged) {
    TempHome home;
    storeTestPluginFolder();
    Program program({}, home.path());
    ASSERT_TRUE(closeChooserAndProgram());
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(program.errors().find("Closing tandor"), std::string::npos) << program.errors();
}
