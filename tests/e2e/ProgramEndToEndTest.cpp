// The built program as a musician runs it: its own process on a desktop of
// its own (Xvfb and openbox), a JACK dummy server whose monitor ports tell
// what it played, a home folder whose preferences name the JACK device, and
// a project file on its command line with two test drummers. Everything is
// watched from outside the process: the sound, the windows, the file that
// Ctrl+S writes, the close through the window manager, the preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramProcess.h"
#include "ProgramWindows.h"
#include "TestDesktop.h"
#include "engine/JackMachineLoad.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"
#include "support/samples/Farray.h"
#include "support/wave/LoadWave.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;

// The program's first output port on JACK.
constexpr const char* kProgramFirstPort = "tandor:out_1";

// Where the drummer windows of the project are placed; well inside the
// screen, so that the window manager keeps them where the program puts them.
// (The mixer keeps the place the program gives it, below the menus: a
// project's mixer position is written, not read.)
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

// `opened` with the mixer position lines of `saved`: the program writes
// where its mixer stands, which is below the menus, wherever the project
// said.
std::string withMixerPlaceOf(std::string opened, const std::string& saved) {
    for (const char* key : {"\nmixxpos ", "\nmixypos "}) {
        const size_t from = opened.find(key), savedFrom = saved.find(key);
        if (from == std::string::npos || savedFrom == std::string::npos)
            continue;
        const size_t end = opened.find('\n', from + 1), savedEnd = saved.find('\n', savedFrom + 1);
        opened.replace(from, end - from, saved.substr(savedFrom, savedEnd - savedFrom));
    }
    return opened;
}

// The mixer's top edge as a saved project gives it; -1 without one.
int savedMixerTop(const std::string& saved) {
    const size_t at = saved.find("\nmixypos ");
    return at == std::string::npos ? -1 : std::atoi(saved.c_str() + at + 9);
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
    // A mono strip has no right knob: 0 there says its knob was set by hand.
    strips.push_back({"1", 0, 2, 7, 0});   // output 1: hard left on pair 2
    strips.push_back({"1", 0, 2, 38, 0});  // output 2: hard right on pair 2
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

// A click sound as the program loads it from its resources folder.
std::vector<float> clickFile(const std::string& name) {
    const std::string path = std::string(TANDOR_SOURCE_RESOURCES) + "/" + name + ".wav";
    std::unique_ptr<Farray> array(LoadWaveFile(path.c_str(), nullptr, WAVE_NO_MONO_COPY, 0));
    if (!array || !array->data || array->length <= 0)
        return {};
    return std::vector<float>(array->data, array->data + array->length);
}

// Whether channel k from `start` on is `sound` laid over the constant
// `value`, from the sound's first non-zero sample on (where a click start is
// seen).
bool soundsLike(const JackMonitor& monitor, int k, size_t start, double value, const std::vector<float>& sound) {
    size_t skip = 0;
    while (skip < sound.size() && sound[skip] == 0.0f)
        ++skip;
    if (skip == sound.size() || start + sound.size() - skip > monitor.frames())
        return false;
    const float* samples = monitor.channel(k) + start;
    for (size_t i = 0; i + skip < sound.size(); ++i)
        if (std::fabs(samples[i] - (value + sound[i + skip])) > 1e-5)
            return false;
    return true;
}

// The clicks on channel k from `from` on that JACK played cleanly, gathered
// while the recording grows until `wanted` are in (and half as many beats
// between them) or `seconds` have passed:
// each must be one of `sounds` over the constant `value` (a late cycle
// leaves a gap that would otherwise pass for a click); `distances` gets
// the frames between clean clicks with nothing but clean frames between
// them. The first start is left out: it may be the rest of a click begun
// before.
struct HeardClicks {
    size_t starts = 0;      // anything that left the constant
    size_t clean = 0;       // played cleanly and shaped as a click
    size_t misshapen = 0;   // played cleanly and shaped as no click
    std::vector<size_t> distances;
};

HeardClicks cleanClicks(const JackMonitor& monitor, int k, size_t from, double value,
                        const std::vector<std::vector<float>>& sounds, size_t quiet, size_t wanted,
                        double seconds) {
    size_t longest = 0;
    for (const auto& sound : sounds)
        longest = std::max(longest, sound.size());
    HeardClicks heard;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    size_t to = from;
    while ((heard.clean < wanted || heard.distances.size() < wanted / 2) &&
           std::chrono::steady_clock::now() < deadline) {
        if (!monitor.waitForFrames(to + kRate, 30))
            break;
        to = monitor.frames();
        const std::vector<size_t> starts = clickStarts(monitor, k, from, to, value, quiet);
        heard = HeardClicks{};
        heard.starts = starts.size();
        size_t previousClean = 0;
        for (size_t i = 1; i < starts.size(); ++i) {
            const size_t start = starts[i];
            if (start + longest > to || !monitor.clean(start - quiet, start + longest))
                continue;
            bool shaped = false;
            for (const auto& sound : sounds)
                shaped = shaped || soundsLike(monitor, k, start, value, sound);
            if (!shaped) {
                ++heard.misshapen;
                continue;
            }
            ++heard.clean;
            if (previousClean != 0 && monitor.clean(previousClean, start))
                heard.distances.push_back(start - previousClean);
            previousClean = start;
        }
    }
    return heard;
}

// The ports connected to `port`, from `jack_lsp -c` output.
std::vector<std::string> connectionsOf(const std::string& listing, const std::string& port) {
    std::vector<std::string> connected;
    std::istringstream lines(listing);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        if (line[0] != ' ' && line[0] != '\t') {
            inside = line == port;
            continue;
        }
        if (inside)
            connected.push_back(line.substr(line.find_first_not_of(" \t")));
    }
    return connected;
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
    const double withoutProgram = xrunsWithoutTheProgram(server.name(), kRate);
    const std::vector<std::vector<float>> clickSounds = {clickFile("Click1_Hard"), clickFile("Click1_Soft")};
    for (const auto& sound : clickSounds)
        ASSERT_FALSE(sound.empty()) << "click sounds not found in " << TANDOR_SOURCE_RESOURCES;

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
    const double kitbox = kMinus6DbGain;
    const struct {
        int channel;
        double value;
        double tolerance;
    } expected[] = {
        {0, level(0) * kitbox, 1e-6}, {1, level(1) * kitbox, 1e-6},    // Kitbox, pair 1
        {2, level(0), 0.0},           {3, level(1), 0.0},              // Kitcraft 1 and 2, pair 2
        {4, level(12) * kMinus6DbGain, 1e-6}, {5, level(13) * kMinus6DbGain, 1e-6},  // 13+14, pair 3
        {6, 0.0, 0.0}, {7, 0.0, 0.0}, {8, 0.0, 0.0}, {9, 0.0, 0.0}, {10, 0.0, 0.0},
        {11, 0.0, 0.0}, {12, 0.0, 0.0}, {13, 0.0, 0.0}, {14, 0.0, 0.0}, {15, 0.0, 0.0},
    };
    std::string unjudged;
    size_t from = 0, to = 0;
    ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + kRate / 10, 30));
    const size_t soundFrom = monitor.frames();
    const size_t marksBefore = monitor.marked();
    if (monitor.waitForCleanFrames(kRate / 4, 60, from, to)) {
        // Played cleanly: every sample exact.
        for (const auto& e : expected)
            EXPECT_LE(deviation(monitor, e.channel, from, to, e.value), e.tolerance)
                << "output " << e.channel + 1 << " should carry " << e.value << ", has "
                << monitor.channel(e.channel)[from];
    } else {
        unjudged += notPlayedCleanly("the mix", withoutProgram, xrunsSince(monitor, marksBefore, soundFrom, kRate));
    }
    // Whatever JACK did, a late cycle only repeats or silences a block: each
    // output reaches its level and never goes beyond it, and the pairs
    // nobody plays to stay silent.
    for (const auto& e : expected)
        EXPECT_NEAR(monitor.peak(e.channel, soundFrom, monitor.frames()), e.value, e.tolerance)
            << "the loudest sample of output " << e.channel + 1;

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
    // the Kitbox's constant, one beat (22050 frames at 120 bpm) apart, and
    // sound like its click files.
    desktop.run("xdotool windowactivate --sync " + mainWindow + " key --clearmodifiers ctrl+t");
    const size_t clickFrom = monitor.frames();
    const size_t clickMarks = monitor.marked();
    const HeardClicks clicks = cleanClicks(monitor, 0, clickFrom, level(0) * kitbox, clickSounds, 2000, 4, 45);
    if (clicks.clean < 4 || clicks.distances.size() < 2) {
        const std::string what = "the metronome (" + std::to_string(clicks.starts) + " sounds, " +
                                 std::to_string(clicks.clean) + " clean clicks, " +
                                 std::to_string(clicks.distances.size()) + " clean beats)";
        unjudged += notPlayedCleanly(what, withoutProgram, xrunsSince(monitor, clickMarks, clickFrom, kRate));
    }
    EXPECT_EQ(clicks.misshapen, 0u) << "sounds played cleanly that are no click";
    for (size_t i = 0; i < clicks.distances.size(); ++i)
        EXPECT_NEAR(static_cast<double>(clicks.distances[i]), 22050.0, 1.0) << "distance " << i;
    desktop.run("xdotool windowactivate --sync " + mainWindow + " key --clearmodifiers ctrl+t");

    // Ctrl+S writes the project it opened, byte for byte.
    const auto before = fs::last_write_time(project);
    std::this_thread::sleep_for(1100ms);
    desktop.run("xdotool windowactivate --sync " + mainWindow + " key --clearmodifiers ctrl+s");
    const auto saveDeadline = std::chrono::steady_clock::now() + 20s;
    while (fs::last_write_time(project) == before && std::chrono::steady_clock::now() < saveDeadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(fs::last_write_time(project), before) << "Ctrl+S wrote nothing";
    const std::string saved = readFile(project);
    EXPECT_GT(savedMixerTop(saved), 0) << "the mixer covers the menus";
    EXPECT_EQ(saved, withMixerPlaceOf(opened, saved));

    // Closed through the window manager: the save question is answered with
    // Return (Save), and the program ends cleanly within a few seconds.
    // The bounds below catch a close that hangs, not a slow one: on a busy
    // machine unloading the drummers and writing the files takes seconds.
    ASSERT_TRUE(closeAnsweringSave(desktop, tandor, 30)) << "no save question";
    int status = -1;
    ASSERT_TRUE(tandor.waitForExit(30, &status)) << "the program did not end\n" << readFile(work / "tandor.log");
    EXPECT_EQ(status, 0) << readFile(work / "tandor.log");
    EXPECT_EQ(readFile(project), withMixerPlaceOf(opened, saved));
    const std::string stored = readFile(home / ".config/com.quillfen.tandor.plist");
    EXPECT_NE(stored.find("<key>AudioDevice</key>\n\t<string>system</string>"), std::string::npos) << stored;

    // A second run with the same home starts from those preferences: it
    // plays to the JACK device at once, before anything is loaded.
    ProgramProcess again(programPath, {}, environment(desktop, server), (work / "tandor-2.log").string());
    ASSERT_TRUE(waitForWindow(desktop, "Quillfen tandor", 30));
    // Only the program plays to the server's playback ports (the monitor
    // reads its monitor ports).
    bool connected = false;
    std::string ports;
    const auto openDeadline = std::chrono::steady_clock::now() + 30s;
    while (!connected && std::chrono::steady_clock::now() < openDeadline) {
        ports = desktop.run("jack_lsp -s " + server.name() + " -c 2>/dev/null");
        for (const std::string& source : connectionsOf(ports, "system:playback_1"))
            connected = connected || source == kProgramFirstPort;
        if (!connected)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(connected) << "the second run did not open the remembered device:\n" << ports;
    // The start-up chooser (titled as the main window, and its transient)
    // comes up; Escape dismisses it, then the main window closes without a
    // question (nothing is loaded).
    std::string chooser;
    const auto chooserDeadline = std::chrono::steady_clock::now() + 30s;
    while (chooser.empty() && std::chrono::steady_clock::now() < chooserDeadline) {
        for (const std::string& id : windowsNamed(desktop, "Quillfen tandor"))
            if (desktop.run("xprop -id " + id + " WM_TRANSIENT_FOR 2>/dev/null").find("window id") != std::string::npos)
                chooser = id;
        if (chooser.empty())
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(chooser.empty()) << "no start-up chooser";
    desktop.run("xdotool windowactivate --sync " + chooser + " key --clearmodifiers Escape");
    const auto dismissDeadline = std::chrono::steady_clock::now() + 20s;
    while (windowsNamed(desktop, "Quillfen tandor").size() > 1 && std::chrono::steady_clock::now() < dismissDeadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(windowsNamed(desktop, "Quillfen tandor").size(), 1u) << "the chooser stayed";
    desktop.run("wmctrl -c 'Quillfen tandor'");
    ASSERT_TRUE(again.waitForExit(30, &status)) << readFile(work / "tandor-2.log");
    EXPECT_EQ(status, 0);
    if (!unjudged.empty())
        GTEST_SKIP() << "JACK ran late throughout on this machine, not judged:" << unjudged;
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
        // Abandoned after its limit, or at once after a check was.
        {Stop::Freeze, "SIGSTOP", "JACK server does not answer: closing "},
    };
    std::string unjudged;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path debugLog = work / (std::string("debug-") + c.name + ".log");
        TestDesktop desktop;
        ASSERT_TRUE(desktop.started());
        JackTestServer server(16, 48000);
        ASSERT_TRUE(server.started());
        const double withoutProgram = xrunsWithoutTheProgram(server.name(), 48000);
        const fs::path project = work / "two drummers.tdp";
        const std::string opened = projectFile(pluginDir);
        writeFile(project, opened);
        const fs::path prefs = home / ".config/com.quillfen.tandor.plist";
        writeFile(prefs, preferences(pluginDir));
        ProgramProcess tandor(programPath, {"-log", (debugLog).string(), project.string()},
                              environment(desktop, server), (work / "tandor.log").string());
        ASSERT_TRUE(waitForWindow(desktop, "Drummer 2", 30)) << readFile(work / "tandor.log");
        {
            // Heard: the Kitbox's constant on output 1, at the server's rate.
            // The recorder goes before the server does: a client of the test's
            // own must not be in libjack when the server dies or freezes.
            JackMonitor monitor(server.name(), 16, 70 * 48000);
            ASSERT_TRUE(monitor.connected());
            size_t from = 0, to = 0;
            ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + 48000 / 2, 30));   // the project's set-up settles
            const size_t soundFrom = monitor.frames();
            const size_t marksBefore = monitor.marked();
            if (monitor.waitForCleanFrames(48000 / 4, 60, from, to))
                EXPECT_LE(deviation(monitor, 0, from, to, level(0) * kMinus6DbGain), 1e-6) << readFile(debugLog);
            else
                unjudged += notPlayedCleanly(std::string("the Kitbox at 48 kHz before ") + c.name, withoutProgram,
                                             xrunsSince(monitor, marksBefore, soundFrom, 48000));
            EXPECT_NEAR(monitor.peak(0, soundFrom, monitor.frames()), level(0) * kMinus6DbGain, 1e-6)
                << "the loudest sample of output 1";
        }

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
        ASSERT_TRUE(closeAnsweringSave(desktop, tandor, 20)) << "no save question";
        int status = -1;
        ASSERT_TRUE(tandor.waitForExit(30, &status)) << "the program did not end\n" << readFile(debugLog);
        EXPECT_EQ(status, 0) << readFile(debugLog);
        const std::string saved = readFile(project);
        EXPECT_EQ(saved, withMixerPlaceOf(opened, saved));
        const std::string log = readFile(debugLog);
        EXPECT_NE(log.find("Plug-ins unloaded"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        const std::string stored = readFile(prefs);
        EXPECT_NE(stored.find("<key>AudioDevice</key>\n\t<string>system</string>"), std::string::npos) << stored;
        // Going on or dying now troubles nobody.
        if (c.stop == Stop::Freeze)
            server.thaw();
        // A server killed outright keeps its entry in JACK's machine-wide
        // table of servers until one of the same name starts: eight such
        // entries and no server starts on the machine any more.
        if (c.stop == Stop::Kill) {
            EXPECT_TRUE(server.restart()) << "the killed server's name could not be started again";
        }
    }
    if (!unjudged.empty())
        GTEST_SKIP() << "JACK ran late throughout on this machine, not judged:" << unjudged;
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

    ASSERT_TRUE(closeAnsweringSave(desktop, tandor, 20)) << "no save question";
    int status = -1;
    ASSERT_TRUE(tandor.waitForExit(30, &status)) << "the program did not end\n" << readFile(debugLog);
    EXPECT_EQ(status, 0);
    const std::string log = readFile(debugLog);
    EXPECT_NE(log.find("No JACK server \"" + server.name() + "\" answers"), std::string::npos) << log;
}

}  // namespace
