// The built program under PipeWire's JACK, as on a desktop without a JACK
// server: a headless PipeWire session of the test's own with one null sink,
// the program on pipewire-jack's libjack, and what reached the sink read
// back at its monitor ports by a JACK client of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFiles.h"
#include "ProgramProcess.h"
#include "ProgramWindows.h"
#include "TestDesktop.h"
#include "common/ClickGrid.h"
#include "common/JackPortRecorder.h"
#include "common/PipeWireSession.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTempo = 120;
// The Kitbox writes 1/32 on its left output and 2/32 on its right.
constexpr double kLeft = 1.0 / 32.0;
constexpr double kRight = 2.0 / 32.0;
// Frames a click start must follow of the drummer's level alone.
constexpr size_t kQuiet = 2000;

bool hasConnection(const std::vector<std::string>& connections, const std::string& port)
{
    for (const auto& c : connections)
        if (c == port)
            return true;
    return false;
}

// Distances between the click starts on the left channel from `from` on,
// at `rate`, each after the drummer's level held exactly, that are a beat
// (within a frame): gathered until three are in or `seconds` have passed.
// Only these are judged: a cycle the program missed on a busy machine
// leaves a gap or a stale block at the sink, which the recorder cannot
// tell from a click, and delays the program's later clicks.
int distancesOnTheBeat(const JackPortRecorder& recorder, size_t from, int rate, double seconds)
{
    const long beat = std::lround(60.0 * rate / kTempo);
    clickgrid::Grid grid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    size_t to = from;
    while (grid.onBeat < 3 && std::chrono::steady_clock::now() < deadline) {
        if (!recorder.waitForFrames(to + static_cast<size_t>(rate) / 2, 30))
            break;
        to = recorder.frames();
        const auto starts = clickgrid::clickStarts(recorder.channel(0), from, to, kLeft, kQuiet, 0.0);
        grid = clickgrid::judgeGrid(starts, beat, 1, kQuiet, [&](size_t a, size_t b) {
            return recorder.whole(a, b) && recorder.rateAt(a) == rate && recorder.rateAt(b) == rate;
        });
    }
    return grid.onBeat;
}

class UnderPipeWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing;
        if (!PipeWireSession::available(&missing))
            GTEST_SKIP() << "PipeWire is not installed (missing: " << missing << "); scripts/setup installs it";
        ASSERT_TRUE(PipeWireSession::processUsesPipeWireJack())
            << "this test must run on pipewire-jack's libjack: LD_LIBRARY_PATH=" << PipeWireSession::jackLibraryDir();
        const char* program = std::getenv("TANDOR_PROGRAM");
        const char* plugins = std::getenv("TANDOR_TEST_PLUGINS");
        if (!program)
            program = TANDOR_BUILT_PROGRAM;
        ASSERT_TRUE(plugins) << "TANDOR_TEST_PLUGINS must be set";
        programPath = program;
        pluginDir = plugins;
        char pattern[] = "/tmp/tandor-pw-e2e.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        home = work / "home";
        fs::create_directories(home / ".config");
        fs::create_directories(home / ".local/share");
    }

    void TearDown() override
    {
        std::error_code ignored;
        if (!HasFailure())
            fs::remove_all(work, ignored);
        else if (!work.empty())
            std::fprintf(stderr, "kept the run's files in %s\n", work.c_str());
    }

    std::map<std::string, std::string> environment(const TestDesktop& desktop, const PipeWireSession& session)
    {
        auto env = session.environment();
        env["DISPLAY"] = desktop.display();
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_DATA_HOME"] = (home / ".local/share").string();
        env["JACK_NO_START_SERVER"] = "1";
        return env;
    }

    std::string log() const { return readTextFile(work / "tandor.log") + readTextFile(work / "debug.log"); }

    std::string programPath;
    fs::path pluginDir, work, home;
};

// No "system" client under PipeWire: the remembered device "system" is
// missing, so the program plays to the physical playback ports, which are
// the sink's. The drummer's level arrives exact, the clicks come a beat
// apart at the graph's rate, at 48000 Hz and again after the graph is
// forced to 44100 Hz while the program plays; the close ends with 0.
TEST_F(UnderPipeWire, DrummerReachesTheSinkAtTheGraphsRateAlsoAfterARateChange)
{
    TestDesktop desktop;
    ASSERT_TRUE(desktop.started());
    PipeWireSession session;
    ASSERT_TRUE(session.started()) << session.error();

    writeTextFile(home / ".config/com.quillfen.tandor.plist", jackPreferences(pluginDir, "system", {0}));
    const fs::path project = work / "kitbox.tdp";
    writeTextFile(project, oneDrummerProject(pluginDir, "KitBox.vst", kTempo));
    ProgramProcess tandor(programPath, {"-log", (work / "debug.log").string(), project.string()},
                          environment(desktop, session), (work / "tandor.log").string());
    ASSERT_TRUE(waitForWindow(desktop, "Drummer 1", 30, tandor.pid())) << log();
    const std::string mainWindow = windowsNamed(desktop, "Quillfen tandor", tandor.pid()).front();

    JackPortRecorder recorder({session.monitorPort(0), session.monitorPort(1)}, 180 * 48000);
    ASSERT_TRUE(recorder.connected()) << recorder.error();

    // The program's first two ports feed the sink.
    bool linked = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !linked && std::chrono::steady_clock::now() < end;) {
        linked = hasConnection(recorder.connectionsOf(session.playbackPort(0)), "tandor:out_1") &&
                 hasConnection(recorder.connectionsOf(session.playbackPort(1)), "tandor:out_2");
        if (!linked)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(linked) << "JACK sees:\n" << session.portList() << log();

    // The drummer's level, exact on both sides, before the metronome.
    size_t from = recorder.frames();
    bool level = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !level && std::chrono::steady_clock::now() < end;) {
        from = recorder.frames();
        if (!recorder.waitForFrames(from + 48000 / 4, 30))
            break;
        const size_t to = recorder.frames();
        level = recorder.whole(from, to) && recorder.rateAt(from) == 48000 &&
                clickgrid::deviation(recorder.channel(0), from, to, kLeft) == 0.0 &&
                clickgrid::deviation(recorder.channel(1), from, to, kRight) == 0.0;
    }
    ASSERT_TRUE(level) << "the drummer's level never arrived exact at 48000 Hz: left "
                       << recorder.channel(0)[recorder.frames() - 1] << ", right "
                       << recorder.channel(1)[recorder.frames() - 1] << log();

    // The metronome from the main window: a beat is 24000 frames at 48000 Hz.
    desktop.run("xdotool windowactivate --sync " + mainWindow + " key --clearmodifiers ctrl+t");
    EXPECT_GE(distancesOnTheBeat(recorder, recorder.frames(), 48000, 60), 3)
        << "the metronome was not heard on the beat at 48000 Hz" << log();

    // The graph's rate forced to 44100 Hz while the program plays: a beat
    // is then 22050 frames. The program learns the new rate a moment after
    // the graph; clicks are judged from a second later on.
    ASSERT_TRUE(session.forceRate(44100));
    size_t changed = 0;
    ASSERT_TRUE(recorder.waitForRate(44100, 20, changed)) << "the graph did not change its rate";
    ASSERT_TRUE(recorder.waitForFrames(changed + 44100, 30));
    EXPECT_GE(distancesOnTheBeat(recorder, changed + 44100, 44100, 60), 3)
        << "the metronome was not heard on the beat at 44100 Hz" << log();

    // The close through the window manager; the save question is answered
    // with Return (Save).
    closeAnsweringSave(desktop, tandor, 20);
    int status = -1;
    ASSERT_TRUE(tandor.waitForExit(10, &status)) << "the program did not end" << log();
    EXPECT_EQ(status, 0) << log();
}

}  // namespace
