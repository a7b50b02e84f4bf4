/*
 * Exercises the desktop helpers against controlled endpoints: a shell script installed with
 * SetDesktopOpenerForTests, child programs run through platform::RunProgram, and a private D-Bus
 * daemon whose served objects record each method call. Opener tests share a per-test folder where
 * the script appends arguments to an args file, blocks while a hold file exists and exits with the
 * number in a status file. The bus fixture starts one daemon for the whole suite and points
 * DBUS_SESSION_BUS_ADDRESS at it; each test then runs a server thread that must be ready before
 * any helper is called. The resources tests change TANDOR_RESOURCES and put back its earlier
 * state.
 */
#include "support/shell/ShellHelpers.h"

#include "platform/DesktopBus.h"
#include "platform/DesktopOpen.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The name carries the tag and the process id, so parallel test processes do not collide, and any
// folder left by an earlier run with the same id is removed first. For example, tag "opener" in
// process 1234 gives tandor-opener-1234 under the temp directory.
fs::path MakeTempDir(const std::string& tag) {
  fs::path dir = fs::temp_directory_path() / ("tandor-" + tag + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// An absent file gives an empty vector, because the stream fails to open and getline stops at
// once; the tests read that as "the opener never ran".
std::vector<std::string> ReadLines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A stand-in for xdg-open that records each argument on its own line and
// exits with the status found in a file beside it.
class OpenerTest : public ::testing::Test {
 protected:
  // Paths are written into the script inside single quotes, so the temp folder path must contain
  // no quote. Status starts at 0, so tests that never call SetStatus expect success.
  void SetUp() override {
    dir_ = MakeTempDir("opener");
    script_ = dir_ / "opener";
    // Each argument lands on its own line, so a URL split by a shell would show as several lines.
    // The hold loop polls every 50 ms, which lets the Start tests see an opener that is still
    // running.
    std::ofstream(script_) << "#!/bin/sh\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (dir_ / "args").string()
                           << "'; done\n"
                              "while [ -e '" << (dir_ / "hold").string() << "' ]; do sleep 0.05; done\n"
                              "exit $(cat '" << (dir_ / "status").string() << "')\n";
    // The default option replaces the mode with read, write and execute for the owner only;
    // without execute the opener could not be launched.
    fs::permissions(script_, fs::perms::owner_all);
    SetStatus(0);
    // script_ lives until TearDown clears the override, so the pointer stays valid for the whole
    // test.
    platform::SetDesktopOpenerForTests(script_.c_str());
  }
  // The override is cleared before the folder is deleted, so later tests never point at a removed
  // script.
  void TearDown() override {
    platform::SetDesktopOpenerForTests(nullptr);
    fs::remove_all(dir_);
  }
  void SetStatus(int s) { std::ofstream(dir_ / "status") << s << "\n"; }
  // Deleting args after reading means each call sees only what was recorded since the previous
  // call.
  std::vector<std::string> Args() {
    auto lines = ReadLines(dir_ / "args");
    fs::remove(dir_ / "args");
    return lines;
  }
  fs::path dir_, script_;
};

// The second URL holds semicolon, ampersand, $(), quotes and a star; it must reach the script
// unchanged as one argument, and no x file may appear in the test folder.
TEST_F(OpenerTest, UrlGoesToOpenerAsOneArgumentWithoutShell) {
  const char* urls[] = {
      "http://www.example.com/product",
      "https://example.com/a;touch%20x&b=$(id)'q'*",
      "mailto:someone@example.com",
  };
  for (const char* url : urls) {
    EXPECT_EQ(OpenURLString(url), 0) << url;
    EXPECT_EQ(Args(), std::vector<std::string>{url});
  }
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

// The rejected inputs cover empty text, spaces, a leading dash, no scheme, a bad percent escape, a
// double quote and a newline. Each must return -1 before the script starts, which the empty args
// file confirms.
TEST_F(OpenerTest, InvalidUrlGivesMinusOneWithoutStartingTheOpener) {
  const char* bad[] = {"", "not a url", "http://a b", "-x:y", "www.example.com",
                       "http://example.com/%zz", "http://example.com/\"quoted\"", "ftp://x/\n"};
  for (const char* url : bad) {
    EXPECT_EQ(OpenURLString(url), -1) << url;
  }
  EXPECT_EQ(OpenURLString(nullptr), -1);
  EXPECT_TRUE(Args().empty());
}

// The script's exit code passes through for both helpers, and the file path is not required to
// exist.
TEST_F(OpenerTest, OpenerStatusIsTheResult) {
  SetStatus(4);
  EXPECT_EQ(OpenURLString("http://example.com/"), 4);
  EXPECT_EQ(OpenFilePath("/nonexistent/file.pdf", nullptr), 4);
}

// 127 follows the shell convention for a command that cannot be found; here the opener path names
// no file.
TEST_F(OpenerTest, MissingOpenerGives127) {
  platform::SetDesktopOpenerForTests((dir_ / "no-such-opener").c_str());
  EXPECT_EQ(OpenURLString("http://example.com/"), 127);
}

// Relative paths are joined to the base and normalised, so sub/.. disappears and a trailing slash
// on the base adds no extra slash. Absolute paths ignore the base, and a null base means the
// current directory. A path starting with a dash reaches the opener as an absolute path, never as
// something that looks like an option.
TEST_F(OpenerTest, FilePathIsMadeAbsoluteInsideTheBaseFolder) {
  struct Case {
    const char* path;
    const char* base;
    std::string expected;
  };
  const std::string cwd = fs::current_path().string();
  const Case cases[] = {
      {"Manual.pdf", "/Library/Documentation/Quillfen", "/Library/Documentation/Quillfen/Manual.pdf"},
      {"sub/../doc name.pdf", "/base/", "/base/doc name.pdf"},
      {"/abs/file.pdf", "/base", "/abs/file.pdf"},
      {"-rf", nullptr, cwd + "/-rf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenFilePath(c.path, c.base), 0) << c.path;
    EXPECT_EQ(Args(), std::vector<std::string>{c.expected}) << c.path;
  }
  // An empty or null path returns -1 and starts nothing.
  EXPECT_EQ(OpenFilePath("", nullptr), -1);
  EXPECT_EQ(OpenFilePath(nullptr, "/base"), -1);
  EXPECT_TRUE(Args().empty());
}

// The Start calls come back while the opener still runs (it is held until
// the test lets it go); its status arrives afterwards, from another thread.
TEST_F(OpenerTest, StartedOpenerIsNotWaitedForAndReportsItsStatusWhenItEnds) {
  SetStatus(4);
  struct Case {
    std::function<int(OpenerEnded)> start;
    std::string expectedArg;
  };
  const Case cases[] = {
      {[](OpenerEnded e) { return StartOpenURL("https://example.com/a?b=$(id)", std::move(e)); },
       "https://example.com/a?b=$(id)"},
      {[](OpenerEnded e) { return StartOpenFilePath("-rf;x", "/base", std::move(e)); },
       "/base/-rf;x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedArg);
    // Creating hold before the start call keeps the script alive after it writes its arguments.
    std::ofstream(dir_ / "hold") << "\n";
    std::promise<std::pair<int, std::thread::id>> ended;
    auto endedFuture = ended.get_future();
    // Start returns 0 once the opener is launched; the callback hands the status and its own
    // thread id to the promise.
    EXPECT_EQ(c.start([&ended](int status) { ended.set_value({status, std::this_thread::get_id()}); }), 0);
    // A zero-length wait must not find the result ready, which shows that Start did not wait for
    // the script.
    EXPECT_NE(endedFuture.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    // Removing hold lets the script exit within one poll; the 30-second wait only guards against a
    // hung run.
    fs::remove(dir_ / "hold");
    ASSERT_EQ(endedFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [status, thread] = endedFuture.get();
    EXPECT_EQ(status, 4);
    // The callback must run on a thread other than the test's.
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(Args(), std::vector<std::string>{c.expectedArg});
  }
  // A rejected input returns -1 and a missing opener returns 127 straight from the Start call,
  // with a null callback accepted in both cases.
  EXPECT_EQ(StartOpenURL("not a url", nullptr), -1);
  EXPECT_EQ(StartOpenFilePath("", nullptr, nullptr), -1);
  platform::SetDesktopOpenerForTests((dir_ / "no-such-opener").c_str());
  EXPECT_EQ(StartOpenURL("http://example.com/", nullptr), 127);
  EXPECT_TRUE(Args().empty());
}

// Exit codes pass through, and a child killed by a signal yields 128 plus the signal number, so
// SIGTERM (15 on Linux) gives 143.
TEST(RunProgramTest, ReportsExitStatusAndSignal) {
  const char* ok[] = {"true", nullptr};
  const char* fail[] = {"sh", "-c", "exit 3", nullptr};
  const char* killed[] = {"sh", "-c", "kill -TERM $$", nullptr};
  EXPECT_EQ(platform::RunProgram(ok, 5000), 0);
  EXPECT_EQ(platform::RunProgram(fail, 5000), 3);
  EXPECT_EQ(platform::RunProgram(killed, 5000), 128 + SIGTERM);
}

// A program started for the desktop may outlive us; it must not keep our
// files and connections open.
TEST(RunProgramTest, StartedProgramInheritsNoDescriptorsOfOurs) {
  const int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // Descriptors 0 to 2 are normally the standard streams, so a fresh descriptor is expected to be
  // 3 or higher.
  ASSERT_GE(fd, 3);
  const std::string probe = "test -e /proc/self/fd/" + std::to_string(fd);
  const char* argv[] = {"sh", "-c", probe.c_str(), nullptr};
  // Under sh, /proc/self refers to the child, and test -e exits 1 when descriptor N is absent, so
  // 1 shows that the descriptor was closed before exec. The second run shows that standard output
  // is still passed on.
  EXPECT_EQ(platform::RunProgram(argv, 5000), 1);
  const char* stdoutOpen[] = {"sh", "-c", "test -e /proc/self/fd/1", nullptr};
  EXPECT_EQ(platform::RunProgram(stdoutOpen, 5000), 0);
  ::close(fd);
}

// A private session bus with a fake application and a fake file manager on it,
// served on a thread of its own.
class DesktopBusTest : public ::testing::Test {
 protected:
  // One forked daemon serves every test in the suite. The code reads the address line first and
  // the pid line second from the pipe.
  static void SetUpTestSuite() {
    FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, p));
    address_ = line;
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    ASSERT_TRUE(std::fgets(line, sizeof line, p));
    daemonPid_ = std::atoi(line);
    pclose(p);
    // Overwriting the variable for the whole process makes the helpers under test reach this
    // daemon instead of the user's session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The daemon is signalled only if a pid was parsed; atoi yields 0 on unreadable text, which
    // skips the kill.
    if (daemonPid_ > 0) kill(daemonPid_, SIGTERM);
  }

  // An empty address, left by a failed suite setup, fails each test here. The wait loop holds the
  // test until Serve has registered every object and name, so no helper calls before the names
  // exist.
  void SetUp() override {
    ASSERT_FALSE(address_.empty());
    ready_ = false;
    server_ = std::thread([this] { Serve(); });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The loop is quit from the test thread while it runs on the server thread; Serve then frees its
  // resources, and join waits for that.
  void TearDown() override {
    g_main_loop_quit(loop_);
    server_.join();
  }

  // Returns a copy under the lock, because OnCall appends from the server thread.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  static inline std::string address_;
  static inline int daemonPid_ = 0;

  // Applications reply at once; the name "org.tandor.Silent" never replies.
  void Serve() {
    // Pushing a private context as the thread default makes the connection dispatch incoming calls
    // on this thread's loop.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // interfaces[0] is the application interface (Activate, Open) and interfaces[1] is the file
    // manager (ShowItems); the Export table picks them by that index.
    static const char kXml[] =
        "<node><interface name='org.freedesktop.Application'>"
        "<method name='Activate'><arg type='a{sv}' direction='in'/></method>"
        "<method name='Open'><arg type='as' direction='in'/><arg type='a{sv}' direction='in'/></method>"
        "</interface>"
        "<interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // Only method calls are handled; the property get and set entries are null.
    static const GDBusInterfaceVTable vtable = {&DesktopBusTest::OnCall, nullptr, nullptr, {}};
    struct Export {
      const char* name;
      const char* path;
      int iface;
    } exports[] = {{"org.tandor.TestApp", "/org/tandor/TestApp", 0},
                   {"org.tandor.Silent", "/org/tandor/Silent", 0},
                   {"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", 1}};
    // Each object is registered before its name is requested, so a call arriving as soon as the
    // name appears finds the object. The RequestName reply is only released.
    for (const Export& e : exports) {
      g_dbus_connection_register_object(conn, e.path, info->interfaces[e.iface], &vtable, this, nullptr,
                                        nullptr);
      GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", e.name, 0u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
    // Set only after every name request has returned, which releases SetUp.
    ready_ = true;
    g_main_loop_run(loop_);
    // Everything below runs only once TearDown quits the loop; the kept Silent invocations are
    // released here, on the one thread that touches silent_.
    g_dbus_node_info_unref(info);
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
    for (GDBusMethodInvocation* inv : silent_) g_object_unref(inv);
    silent_.clear();
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Records each call as the path, then iface.method, then every string of a leading string-array
  // argument, so Open and ShowItems show their URIs and Activate shows none. For example, Open on
  // TestApp with one URI u records "/org/tandor/TestApp org.freedesktop.Application.Open u".
  static void OnCall(GDBusConnection*, const char*, const char* path, const char* iface,
                     const char* method, GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
    auto* t = static_cast<DesktopBusTest*>(self);
    std::string call = std::string(path) + " " + iface + "." + method;
    if (g_variant_n_children(params) > 0) {
      GVariant* first = g_variant_get_child_value(params, 0);
      if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING_ARRAY)) {
        // g_variant_get_strv returns a new array whose strings point into the variant, so only the
        // array itself is freed.
        const char** uris = g_variant_get_strv(first, nullptr);
        for (const char** u = uris; *u; ++u) call += std::string(" ") + *u;
        g_free(uris);
      }
      g_variant_unref(first);
    }
    {
      std::lock_guard<std::mutex> lock(t->mutex_);
      t->calls_.push_back(call);
    }
    // Calls to the Silent object are recorded and kept alive by an extra reference but never
    // answered, so the caller's time-out path runs.
    if (std::string(path) == "/org/tandor/Silent") {
      t->silent_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(inv)));  // never answered
      return;
    }
    // Every other call gets an empty reply.
    g_dbus_method_invocation_return_value(inv, nullptr);
  }

  std::thread server_;
  // Atomic because the server thread sets it while SetUp polls it.
  std::atomic<bool> ready_{false};
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<GDBusMethodInvocation*> silent_;  // server thread only
};

// The recorded path shows that the helper derives the object path /org/tandor/TestApp from the
// identifier org.tandor.TestApp.
TEST_F(DesktopBusTest, ActivateReachesTheApplicationByIdentifier) {
  EXPECT_TRUE(ActivateApplication("org.tandor.TestApp"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"/org/tandor/TestApp org.freedesktop.Application.Activate"});
}

// Only the Silent call reaches the server; the absent name, the invalid identifier and null return
// false with nothing recorded, which the count of one confirms.
TEST_F(DesktopBusTest, UnansweredOrAbsentApplicationGivesFalse) {
  EXPECT_FALSE(ActivateApplication("org.tandor.Nobody"));
  EXPECT_FALSE(ActivateApplication("not an id"));
  EXPECT_FALSE(ActivateApplication(nullptr));
  EXPECT_FALSE(ActivateApplication("org.tandor.Silent"));  // waits for the time-out
  EXPECT_EQ(Calls().size(), 1u);
}

// The file name has a space, so the expected URI carries %20. Revealing and the two known events
// reach ShowItems or the app's Open with that URI, while the unknown event code returns false and
// records nothing, leaving three calls.
TEST_F(DesktopBusTest, FileEventsReachApplicationAndFileManager) {
  const fs::path dir = MakeTempDir("bus");
  const fs::path file = dir / "take five.wav";
  std::ofstream(file) << "x";
  const std::string uri = "file://" + dir.string() + "/take%20five.wav";

  EXPECT_TRUE(RevealInFinder(file.c_str()));
  EXPECT_TRUE(SendFileAppleEvent("org.tandor.TestApp", FourCharCode("aevt"), FourCharCode("odoc"),
                                 file.c_str()));
  EXPECT_TRUE(SendFileAppleEvent("com.apple.finder", FourCharCode("misc"), FourCharCode("mvis"),
                                 file.c_str()));
  EXPECT_FALSE(SendFileAppleEvent("org.tandor.TestApp", FourCharCode("misc"), FourCharCode("xxxx"),
                                  file.c_str()));
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "/org/freedesktop/FileManager1 org.freedesktop.FileManager1.ShowItems " + uri,
                         "/org/tandor/TestApp org.freedesktop.Application.Open " + uri,
                         "/org/freedesktop/FileManager1 org.freedesktop.FileManager1.ShowItems " + uri,
                     }));
  fs::remove_all(dir);
}

// Both helpers check that the file exists before they touch the bus.
TEST_F(DesktopBusTest, MissingFileGivesFalseWithoutACall) {
  EXPECT_FALSE(RevealInFinder("/nonexistent/tandor/file.wav"));
  EXPECT_FALSE(SendFileAppleEvent("org.tandor.TestApp", FourCharCode("aevt"), FourCharCode("odoc"),
                                  "/nonexistent/tandor/file.wav"));
  EXPECT_TRUE(Calls().empty());
}

// A trailing slash on the variable is dropped, and a variable naming a folder that does not exist
// gives an empty string.
TEST(ResourcesFolderTest, EnvironmentOverridesAndTrailingSlashIsDropped) {
  const char* old = std::getenv("TANDOR_RESOURCES");
  const std::string saved = old ? old : "";
  const fs::path dir = MakeTempDir("res");
  setenv("TANDOR_RESOURCES", (dir.string() + "/").c_str(), 1);
  EXPECT_EQ(GetResourcesFolder(), dir.string());
  setenv("TANDOR_RESOURCES", (dir / "missing").c_str(), 1);
  EXPECT_EQ(GetResourcesFolder(), "");
  fs::remove_all(dir);
  if (old) setenv("TANDOR_RESOURCES", saved.c_str(), 1); else unsetenv("TANDOR_RESOURCES");
}

// With the variable unset, a resources folder beside the test binary is found and compared in
// canonical form. The folder is created only if absent and removed only if this test made it.
TEST(ResourcesFolderTest, FolderNextToTheExecutableIsFound) {
  const char* old = std::getenv("TANDOR_RESOURCES");
  const std::string saved = old ? old : "";
  unsetenv("TANDOR_RESOURCES");
  const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path res = exeDir / "resources";
  const bool made = !fs::exists(res) && fs::create_directory(res);
  EXPECT_EQ(GetResourcesFolder(), fs::canonical(res).string());
  if (made) fs::remove(res);
  if (old) setenv("TANDOR_RESOURCES", saved.c_str(), 1);
}

}  // namespace
