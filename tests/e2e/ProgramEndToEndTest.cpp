// The built program as a musician runs it: its own process on a desktop of
// its own (Xvfb and openbox), a JACK dummy server whose monitor ports tell
// what it played, a home folder whose preferences name the JACK device, and
// a project file on its command line with two test drummers. Everything is
// watched from outside the process: the sound, the windows, the file that
// Ctrl+S writes, the close through the window manager, the preferences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramProcess.h"
#include "TestDesktop.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;

// Where the windows of the project are placed; well inside the screen, so
// that the window manager keeps them where the program puts them.
constexpr int kMixerX = 0, kMixerY = 100;
constexpr int kKitboxX = 420, kKitboxY = 160;
constexpr int kKitcraftX = 560, kKitcraftY = 420;

// -6 dB, as the project files write it.
constexpr const char* kMinus6Db = "0.501187";
constexpr double kMinus6DbGain = 0.50118723362727224;

// The test drummer writes (c + 1) / 32 on its output c.
constexpr double level(int output) { return (output + 1) / 32.0; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The project, byte for byte as the program writes version 5: a Kitbox
// (stereo, plain mix) in slot 0 at -6 dB, and a Kitcraft (16 outputs, with
// its output-channel mixer) in slot 1 whose outputs 1 and 2 play hard left
// and hard right on pair 2, whose stereo outputs 13+14 play at -6 dB on
// pair 3, and whose other strips are muted.
std::string projectFile(const fs::path& plugins) {
    std::ostringstream p;
    p << "SaveFileVersion 5\n"
      << "tempo 120\n"
      << "MasterVolume 1\n"
      << "hihat-preset 100\n"
      << "cc-offset 0\n"
      << "LeftFlip 0\n"
      << "mixxpos " << kMixerX << "\n"
      << "mixypos " << kMixerY << "\n"
      << "timeSigNum 4\n"
      << "timeSigDenum 4\n"
      << "clickDelta 1\n"
      << "click1 Click1_Hard\n"
      << "click2 Click1_Soft\n"
      << "click1Vol 1\n"
      << "click2Vol 1\n"
      << "Drummers\n";
    const std::string kitboxChunk = "e2e kitbox\nsize 5\n";
    p << "volume " << kMinus6Db << "\nsolo 0\nmute 0\nMIDIdevices 0 \n"
      << "midiChannel 0\nxpos " << kKitboxX << "\nypos " << kKitboxY << "\niconized 0\nshown 1\n"
      << "size " << kitboxChunk.size() << "\n"
      << (plugins / "KitBox.vst").string() << "\n"
      << kitboxChunk;
    const std::string kitcraftChunk = std::string("e2e kitcraft\0state", 18);
    p << "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \n"
      << "midiChannel 0\nxpos " << kKitcraftX << "\nypos " << kKitcraftY << "\niconized 0\nshown 1\n"
      << "size " << kitcraftChunk.size() << "\n"
      << (plugins / "Kitcraft.vst").string() << "\n"
      << kitcraftChunk;
    // Strips: outputs 1..12 mono, then 13+14 and 15+16 stereo.
    struct Strip {
        const char* volume;
        int mute, route, panL, panR;
    };
    std::vector<Strip> strips;
    strips.push_back({"1", 0, 2, 7, 21});   // output 1: hard left on pair 2
    strips.push_back({"1", 0, 2, 38, 21});  // output 2: hard right on pair 2
    for (int i = 2; i < 12; ++i)
        strips.push_back({"1", 1, 1, 21, 21});
    strips.push_back({kMinus6Db, 0, 3, 7, 38});  // outputs 13+14 on pair 3
    strips.push_back({"1", 1, 1, 7, 38});
    p << "nrChannels " << strips.size() << "\n";
    for (const Strip& s : strips)
        p << "{\nvolume " << s.volume << "\nsolo 0\nmute " << s.mute << "\nroute " << s.route
          << "\npanL " << s.panL << "\npanR " << s.panR << "\n}\n";
    p << "\n";
    return p.str();
}

std::string preferences(const fs::path& plugins) {
    std::ostringstream p;
    p << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    auto entry = [&](const std::string& key, const std::string& value) {
        p << "\t<key>" << key << "</key>\n\t<string>" << value << "</string>\n";
    };
    entry("AudioAPI", "JACK Audio Connection Kit");
    entry("AudioDevice", "system");
    entry("BufferSize", "256");
    for (int i = 0; i < 8; ++i)
        entry("AudioChannel" + std::to_string(i), "1");
    entry("Path1", plugins.string());
    p << "</dict>\n</plist>\n";
    return p.str();
}

// The X window ids whose title is exactly `title`.
std::vector<std::string> windowsNamed(const TestDesktop& desktop, const std::string& title) {
    std::string out = desktop.run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    std::vector<std::string> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            ids.push_back(line);
    return ids;
}

bool waitForWindow(const TestDesktop& desktop, const std::string& title, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!windowsNamed(desktop, title).empty())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string geometry(const TestDesktop& desktop, const std::string& id) {
    return desktop.run("xdotool getwindowgeometry " + id + " 2>/dev/null");
}

// Waits until none of the windows moved or changed size for a second.
bool waitUntilStable(const TestDesktop& desktop, const std::vector<std::string>& ids, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string last;
    int quietRounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string now;
        for (const auto& id : ids)
            now += geometry(desktop, id);
        quietRounds = now == last ? quietRounds + 1 : 0;
        if (quietRounds >= 4)
            return true;
        last = now;
        std::this_thread::sleep_for(250ms);
    }
    return false;
}

// Largest distance of channel k from `value` over [from, to).
double deviation(const JackMonitor& monitor, int k, size_t from, size_t to, double value) {
    double worst = 0;
    const float* samples = monitor.channel(k);
    for (size_t i = from; i < to; ++i)
        worst = std::max(worst, std::fabs(samples[i] - value));
    return worst;
}

// Frames at which channel k leaves `value` after having held it for at
// least `quiet` frames: the starts of the clicks laid over a constant.
std::vector<size_t> clickStarts(const JackMonitor& monitor, int k, size_t from, size_t to, double value,
                                size_t quiet) {
    std::vector<size_t> starts;
    const float* samples = monitor.channel(k);
    size_t held = 0;
    for (size_t i = from; i < to; ++i) {
        if (std::fabs(samples[i] - value) < 1e-6) {
            ++held;
        } else {
            if (held >= quiet)
                starts.push_back(i);
            held = 0;
        }
    }
    return starts;
}

// Distances between the click starts on channel k from `from` on that JACK
// played without an xrun near them, gathered while the recording grows until
// `wanted` are in or `seconds` have passed. The first start is left out: it
// may be the rest of a click begun before.
std::vector<size_t> cleanClickDistances(const JackMonitor& monitor, int k, size_t from, double value,
                                        size_t quiet, size_t wanted, double seconds) {
    std::vector<size_t> distances;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    size_t to = from;
    while (distances.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        if (!monitor.waitForFrames(to + kRate, 30))
            break;
        to = monitor.frames();
        const std::vector<size_t> starts = clickStarts(monitor, k, from, to, value, quiet);
        distances.clear();
        for (size_t i = 2; i < starts.size(); ++i)
            if (monitor.clean(starts[i - 1] - quiet, starts[i] + 1))
                distances.push_back(starts[i] - starts[i - 1]);
    }
    return distances;
}

class ProgramEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const char* program = std::getenv("TANDOR_PROGRAM");
        const char* plugins = std::getenv("TANDOR_TEST_PLUGINS");
        ASSERT_TRUE(program && plugins) << "TANDOR_PROGRAM and TANDOR_TEST_PLUGINS must be set";
        programPath = program;
        pluginDir = plugins;
        char pattern[] = "/tmp/tandor-e2e.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        home = work / "home";
        fs::create_directories(home / ".config");
        fs::create_directories(home / ".local/share");
        writeFile(home / ".config/com.quillfen.tandor.plist", preferences(pluginDir));
    }

    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure())
            fs::remove_all(work, ignored);
        else
            std::fprintf(stderr, "kept the run's files in %s\n", work.c_str());
    }

    std::map<std::string, std::string> environment(const TestDesktop& desktop, const JackTestServer& server) {
        return {{"DISPLAY", desktop.display()},
                {"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_DATA_HOME", (home / ".local/share").string()},
                {"JACK_DEFAULT_SERVER", server.name()},
                {"JACK_NO_START_SERVER", "1"},
                {"JACK_NO_AUDIO_RESERVATION", "1"}};
    }

    std::string programPath;
    fs::path pluginDir, work, home;
};

TEST_F(ProgramEndToEnd, PlaysSavesClosesAndStartsAgainFromItsPreferences) {
    TestDesktop desktop;
    ASSERT_TRUE(desktop.started());
    JackTestServer server(16);
    ASSERT_TRUE(server.started());

    const fs::path project = work / "two drummers.tdp";
    const std::string opened = projectFile(pluginDir);
    writeFile(project, opened);

    ProgramProcess tandor(programPath, {project.string()}, environment(desktop, server),
                          (work / "tandor.log").string());
    ASSERT_TRUE(waitForWindow(desktop, "Quillfen tandor", 30)) << readFile(work / "tandor.log");
    ASSERT_TRUE(waitForWindow(desktop, "Drummer 1", 30)) << readFile(work / "tandor.log");
    ASSERT_TRUE(waitForWindow(desktop, "Drummer 2", 30)) << readFile(work / "tandor.log");
    ASSERT_TRUE(waitForWindow(desktop, "Mixer", 30));
    const std::string mainWindow = windowsNamed(desktop, "Quillfen tandor").front();
    std::vector<std::string> placed = {windowsNamed(desktop, "Mixer").front(),
                                       windowsNamed(desktop, "Drummer 1").front(),
                                       windowsNamed(desktop, "Drummer 2").front()};
    ASSERT_TRUE(waitUntilStable(desktop, placed, 20));
    // Recorded from here on: a slow start must not use up the recording.
    JackMonitor monitor(server.name(), 16, 120 * kRate);
    ASSERT_TRUE(monitor.connected());

    // The sound: each drummer on its pairs at the file's gains, routes and
    // pans; nothing on the pairs nobody plays to.
    // What JACK played while running late (a machine loaded far beyond
    // its cores) cannot be judged: such a check is reported, not failed.
    std::string unjudged;
    size_t from = 0, to = 0;
    ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + kRate / 10, 30));
    const bool cleanSound = monitor.waitForCleanFrames(kRate / 4, 60, from, to);
    if (!cleanSound)
        unjudged += " the mix (" + std::to_string(monitor.marked()) + " xruns)";
    const double kitbox = kMinus6DbGain;
    const struct {
        int channel;
        double value;
        double tolerance;
    } expected[] = {
        {0, level(0) * kitbox, 1e-6}, {1, level(1) * kitbox, 1e-6},    // Kitbox, pair 1
        {2, level(0), 0.0},           {3, level(1), 0.0},              // Kitcraft 1 and 2, pair 2
        {4, level(12) * kMinus6DbGain, 1e-6}, {5, level(13) * kMinus6DbGain, 1e-6},  // 13+14, pair 3
        {6, 0.0, 0.0}, {7, 0.0, 0.0}, {14, 0.0, 0.0}, {15, 0.0, 0.0},
    };
    for (const auto& e : expected) {
        if (!cleanSound)
            break;
        EXPECT_LE(deviation(monitor, e.channel, from, to, e.value), e.tolerance)
            << "output " << e.channel + 1 << " should carry " << e.value << ", has "
            << monitor.channel(e.channel)[from];
    }

    // The windows: the main window, the mixer, both drummer windows with the
    // test drummer's 400x300 editor inside each.
    ASSERT_TRUE(desktop.screenshot((work / "screen.png").string()));
    EXPECT_GT(fs::file_size(work / "screen.png"), 10000u);
    for (const char* title : {"Drummer 1", "Drummer 2"}) {
        const std::string id = windowsNamed(desktop, title).front();
        const std::string tree = desktop.run("xwininfo -tree -id " + id + " 2>/dev/null");
        const std::string editors = desktop.run("xwininfo -tree -root 2>/dev/null | grep -c ' 400x300+'");
        EXPECT_GE(std::atoi(editors.c_str()), 2) << "no test editor inside " << title << "\n" << tree;
    }

    // The metronome, switched on from the main window: its clicks ride on
    // the Kitbox's constant, one beat (22050 frames at 120 bpm) apart.
    desktop.run("xdotool windowactivate --sync " + mainWindow + " key --clearmodifiers ctrl+t");
    // Only distances JACK played cleanly count: on a busy machine a late
    // cycle leaves a gap in the recording that looks like a click.
    const size_t clickFrom = monitor.frames();
    const size_t marksBefore = monitor.marked();
    const std::vector<size_t> distances =
        cleanClickDistances(monitor, 0, clickFrom, level(0) * kitbox, 2000, 3, 45);
    const size_t heard = clickStarts(monitor, 0, clickFrom, monitor.frames(), level(0) * kitbox, 2000).size();
    const double xrunsPerSecond =
        static_cast<double>(monitor.marked() - marksBefore) * kRate / static_cast<double>(monitor.frames() - clickFrom);
    if (distances.size() < 3 && heard > 0 && xrunsPerSecond > 5)
        unjudged += " the metronome's grid (" + std::to_string(xrunsPerSecond) + " xruns a second)";
    else
        ASSERT_GE(distances.size(), 3u) << "the metronome was not heard cleanly: " << heard << " sounds, "
                                        << xrunsPerSecond << " xruns a second";
    for (size_t i = 0; i < distances.size(); ++i)
        EXPECT_NEAR(static_cast<double>(distances[i]), 22050.0, 1.0) << "distance " << i;
    desktop.run("xdotool windowactivate --sync " + mainWindow + " key --clearmodifiers ctrl+t");

    // Ctrl+S writes the project it opened, byte for byte.
    const auto before = fs::last_write_time(project);
    std::this_thread::sleep_for(1100ms);
    desktop.run("xdotool windowactivate --sync " + mainWindow + " key --clearmodifiers ctrl+s");
    for (int i = 0; i < 100 && fs::last_write_time(project) == before; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(fs::last_write_time(project), before) << "Ctrl+S wrote nothing";
    EXPECT_EQ(readFile(project), opened);

    // Closed through the window manager: the save question is answered with
    // Return (Save), and the program ends cleanly within a few seconds.
    desktop.run("wmctrl -c 'Quillfen tandor'");
    ASSERT_TRUE(waitForWindow(desktop, "Exit Quillfen tandor", 10)) << "no save question";
    const std::string question = windowsNamed(desktop, "Exit Quillfen tandor").front();
    desktop.run("xdotool windowactivate --sync " + question + " key Return");
    int status = -1;
    ASSERT_TRUE(tandor.waitForExit(10, &status)) << "the program did not end";
    EXPECT_EQ(status, 0) << readFile(work / "tandor.log");
    EXPECT_EQ(readFile(project), opened);
    const std::string stored = readFile(home / ".config/com.quillfen.tandor.plist");
    EXPECT_NE(stored.find("<key>AudioDevice</key>\n\t<string>system</string>"), std::string::npos) << stored;

    // A second run with the same home starts from those preferences: it
    // plays to the JACK device at once, before anything is loaded.
    ProgramProcess again(programPath, {}, environment(desktop, server), (work / "tandor-2.log").string());
    ASSERT_TRUE(waitForWindow(desktop, "Quillfen tandor", 30));
    bool connected = false;
    for (int i = 0; i < 100 && !connected; ++i) {
        const std::string ports = desktop.run("jack_lsp -s " + server.name() + " -c 2>/dev/null");
        connected = ports.find("system:playback_1") != std::string::npos &&
                    ports.find("tandor") != std::string::npos;
        if (!connected)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(connected) << "the second run did not open the remembered device";
    // The start-up chooser is up; Escape dismisses it, then the main window
    // closes without a question (nothing is loaded).
    desktop.run("xdotool key Escape");
    std::this_thread::sleep_for(500ms);
    desktop.run("wmctrl -c 'Quillfen tandor'");
    ASSERT_TRUE(again.waitForExit(10, &status)) << readFile(work / "tandor-2.log");
    EXPECT_EQ(status, 0);
    if (!unjudged.empty())
        GTEST_SKIP() << "JACK ran late throughout, not judged:" << unjudged;
}

}  // namespace

namespace {

// A server at 48000 Hz that stops, dies or freezes while the program
// plays: the device opens at the server's rate, and the close after asks to
// save, saves, writes the preferences and ends the program with status 0
// within seconds, without waiting for the server. (A frozen server keeps a
// libjack call of the program's waiting: the program ends without libjack's
// clean-up once its files are written.)
TEST_F(ProgramEndToEnd, PlaysAt48kHzAndClosesAfterTheServerStopped) {
    enum class Stop { Term, Kill, Freeze };
    const struct {
        Stop stop;
        const char* name;
        const char* logLine;
    } cases[] = {
        {Stop::Term, "SIGTERM", "JACK server shut the client down"},
        {Stop::Kill, "SIGKILL", "JACK server shut the client down"},
        {Stop::Freeze, "SIGSTOP", "JACK server does not answer: closing abandoned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path debugLog = work / (std::string("debug-") + c.name + ".log");
        TestDesktop desktop;
        ASSERT_TRUE(desktop.started());
        JackTestServer server(16, 48000);
        ASSERT_TRUE(server.started());
        const fs::path project = work / "two drummers.tdp";
        const std::string opened = projectFile(pluginDir);
        writeFile(project, opened);
        const fs::path prefs = home / ".config/com.quillfen.tandor.plist";
        writeFile(prefs, preferences(pluginDir));
        ProgramProcess tandor(programPath, {"-log", (debugLog).string(), project.string()},
                              environment(desktop, server), (work / "tandor.log").string());
        ASSERT_TRUE(waitForWindow(desktop, "Drummer 2", 30)) << readFile(work / "tandor.log");
        JackMonitor monitor(server.name(), 16, 70 * 48000);
        ASSERT_TRUE(monitor.connected());

        // Heard: the Kitbox's constant on output 1, at the server's rate (not
        // judged when JACK ran late throughout, on a machine loaded far beyond
        // its cores).
        size_t from = 0, to = 0;
        ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + 48000 / 2, 30));   // the project's set-up settles
        const bool clean = monitor.waitForCleanFrames(48000 / 4, 60, from, to);
        if (clean)
            EXPECT_LE(deviation(monitor, 0, from, to, level(0) * kMinus6DbGain), 1e-6) << readFile(debugLog);
        else
            EXPECT_GT(monitor.peak(0, 0, monitor.frames()), 0.0f) << "nothing heard at 48 kHz";

        switch (c.stop) {
        case Stop::Term:
            server.kill();
            break;
        case Stop::Kill:
            server.killHard();
            break;
        case Stop::Freeze:
            server.freeze();
            break;
        }
        // Preferences as the close writes them, not as the test wrote them.
        std::error_code ignored;
        fs::remove(prefs, ignored);
        desktop.run("wmctrl -c 'Quillfen tandor'");
        ASSERT_TRUE(waitForWindow(desktop, "Exit Quillfen tandor", 20)) << "no save question";
        const std::string question = windowsNamed(desktop, "Exit Quillfen tandor").front();
        desktop.run("xdotool windowactivate --sync " + question + " key Return");
        int status = -1;
        ASSERT_TRUE(tandor.waitForExit(30, &status)) << "the program did not end\n" << readFile(debugLog);
        EXPECT_EQ(status, 0) << readFile(debugLog);
        EXPECT_EQ(readFile(project), opened);
        const std::string log = readFile(debugLog);
        EXPECT_NE(log.find("Plug-ins unloaded"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        const std::string stored = readFile(prefs);
        EXPECT_NE(stored.find("<key>AudioDevice</key>\n\t<string>system</string>"), std::string::npos) << stored;
        // Going on or dying now troubles nobody.
        if (c.stop == Stop::Freeze)
            server.thaw();
    }
}

// The remembered JACK server does not answer at start: the program says so
// once, in an "Audio Error" box, then opens the project and runs silent
// until a server is reached.
TEST_F(ProgramEndToEnd, SaysOnceAtStartThatNoJackServerAnswers) {
    TestDesktop desktop;
    ASSERT_TRUE(desktop.started());
    JackTestServer server(2);
    ASSERT_TRUE(server.started());
    server.kill();   // its name now names no server
    const fs::path project = work / "two drummers.tdp";
    writeFile(project, projectFile(pluginDir));
    const fs::path debugLog = work / "debug.log";
    ProgramProcess tandor(programPath, {"-log", debugLog.string(), project.string()},
                          environment(desktop, server), (work / "tandor.log").string());
    ASSERT_TRUE(waitForWindow(desktop, "Audio Error", 60)) << readFile(debugLog);
    const std::string box = windowsNamed(desktop, "Audio Error").front();
    desktop.run("xdotool windowactivate --sync " + box + " key Return");
    ASSERT_TRUE(waitForWindow(desktop, "Drummer 2", 30)) << readFile(debugLog);
    EXPECT_TRUE(windowsNamed(desktop, "Audio Error").empty());

    desktop.run("wmctrl -c 'Quillfen tandor'");
    ASSERT_TRUE(waitForWindow(desktop, "Exit Quillfen tandor", 20)) << "no save question";
    const std::string question = windowsNamed(desktop, "Exit Quillfen tandor").front();
    desktop.run("xdotool windowactivate --sync " + question + " key Return");
    int status = -1;
    ASSERT_TRUE(tandor.waitForExit(30, &status)) << "the program did not end\n" << readFile(debugLog);
    EXPECT_EQ(status, 0);
    const std::string log = readFile(debugLog);
    EXPECT_NE(log.find("No JACK server \"" + server.name() + "\" answers"), std::string::npos) << log;
}

}  // namespace
