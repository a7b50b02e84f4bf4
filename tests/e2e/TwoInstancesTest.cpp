// Two instances of the built program on one JACK server, with a restart of
// the server between their starts, as when a musician restarts JACK from a
// control panel while one tandor runs and then starts a second one. libjack
// names a client's semaphores after server and client: a client of the
// first instance left open on the dead server would share them with the
// second instance's client of the same name, and each would run at half
// rate. Each instance plays a drummer and the metronome at a tempo of its
// own on a pair of its own; the clicks tell each one's tempo. When libjack's
// own close of the dead client never returns, Reset Device in the first
// instance is to say that the server does not answer, and both close.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFiles.h"
#include "ProgramProcess.h"
#include "ProgramWindows.h"
#include "TestDesktop.h"
#include "common/ClickGrid.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr size_t kQuiet = 2000;   // frames of a drummer's level alone before a click

// One instance: its home, its drummer's level on the first channel of its
// pair, its tempo.
struct Instance {
    const char* name;
    std::string (*project)(const fs::path& plugins, int tempo);
    int pair;          // 0-based output pair it plays to
    double level;      // its drummer's level on the pair's left channel
    int tempo;
    fs::path home;
    std::unique_ptr<ProgramProcess> process;
};

// The click starts on `channel` from `from` on, each after `level` held
// exactly, judged against `beat` (only where JACK played cleanly is a
// distance off the beat a fault); gathered until three distances are on
// the beat or `seconds` have passed.
clickgrid::Grid clickGrid(const JackMonitor& monitor, int channel, size_t from, double level, long beat,
                          double seconds)
{
    clickgrid::Grid grid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (grid.onBeat < 3 && std::chrono::steady_clock::now() < deadline) {
        if (!monitor.waitForFrames(monitor.frames() + kRate / 2, 30))
            break;
        const auto starts = clickgrid::clickStarts(monitor.channel(channel), from, monitor.frames(), level, kQuiet, 0.0);
        grid = clickgrid::judgeGrid(starts, beat, 0, kQuiet, [&](size_t a, size_t b) { return monitor.clean(a, b); });
    }
    return grid;
}

// The last sample of each recorded channel, for a failure's message.
std::string heardNow(const JackMonitor& monitor)
{
    std::string text = "last samples";
    for (int k = 0; k < 4; ++k)
        text += " " + std::to_string(monitor.channel(k)[monitor.frames() - 1]);
    for (int k : {0, 2}) {
        float low = 1e9f, high = -1e9f;
        const size_t end = monitor.frames();
        for (size_t i = end > kRate ? end - kRate : 0; i < end; ++i) {
            low = std::min(low, monitor.channel(k)[i]);
            high = std::max(high, monitor.channel(k)[i]);
        }
        text += "; channel " + std::to_string(k + 1) + " over the last second " + std::to_string(low) + ".." +
                std::to_string(high);
    }
    text += "; " + std::to_string(monitor.marked()) + " xruns; last click starts on channels 1 and 3:";
    for (int k : {0, 2}) {
        text += "\n";
        const float* samples = monitor.channel(k);
        const auto starts = clickgrid::clickStarts(samples, 0, monitor.frames(), samples[monitor.frames() - 1], kQuiet, 0.0);
        for (size_t i = starts.size() > 12 ? starts.size() - 12 : 0; i < starts.size(); ++i)
            text += " " + std::to_string(starts[i]);
    }
    return text + "\n";
}

class TwoInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* program = std::getenv("TANDOR_PROGRAM");
        const char* plugins = std::getenv("TANDOR_TEST_PLUGINS");
        ASSERT_TRUE(program && plugins) << "TANDOR_PROGRAM and TANDOR_TEST_PLUGINS must be set";
        programPath = program;
        pluginDir = plugins;
        char pattern[] = "/tmp/tandor-two.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        if (!HasFailure())
            fs::remove_all(work, ignored);
        else if (!work.empty())
            std::fprintf(stderr, "kept the run's files in %s\n", work.c_str());
    }

    // Starts `instance` with its own home, preferences and project.
    void start(Instance& instance, const TestDesktop& desktop, const JackTestServer& server)
    {
        instance.home = work / instance.name;
        fs::create_directories(instance.home / ".config");
        fs::create_directories(instance.home / ".local/share");
        writeTextFile(instance.home / ".config/com.quillfen.tandor.plist",
                      jackPreferences(pluginDir, "system", {instance.pair}));
        const fs::path project = instance.home / "project.tdp";
        writeTextFile(project, instance.project(pluginDir, instance.tempo));
        const std::map<std::string, std::string> environment = {
            {"DISPLAY", desktop.display()},
            {"HOME", instance.home.string()},
            {"XDG_CONFIG_HOME", (instance.home / ".config").string()},
            {"XDG_DATA_HOME", (instance.home / ".local/share").string()},
            {"JACK_DEFAULT_SERVER", server.name()},
            {"JACK_NO_START_SERVER", "1"},
            {"JACK_NO_AUDIO_RESERVATION", "1"}};
        instance.process = std::make_unique<ProgramProcess>(
            programPath, std::vector<std::string>{"-log", (instance.home / "debug.log").string(), project.string()},
            environment, (instance.home / "tandor.log").string());
        ASSERT_TRUE(waitForWindow(desktop, "Drummer 1", 90, instance.process->pid())) << log(instance);
    }

    // Switches the instance's metronome on from its main window (Ctrl+T)
    // and waits until a click is heard on `channel`. A window that comes up
    // late on a busy desktop can take the key: it is pressed again only
    // when no click came within a few seconds.
    void metronomeOn(const TestDesktop& desktop, const Instance& instance, const JackMonitor& monitor, int channel)
    {
        const size_t from = monitor.frames();
        const auto clicked = [&] {
            return !clickgrid::clickStarts(monitor.channel(channel), from, monitor.frames(), instance.level, kQuiet, 0.0)
                        .empty();
        };
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !clicked() && std::chrono::steady_clock::now() < end;) {
            ASSERT_NO_FATAL_FAILURE(keys(desktop, instance, "ctrl+t"));
            for (auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(8);
                 !clicked() && std::chrono::steady_clock::now() < wait;)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(clicked()) << "no click heard after Ctrl+T: " << heardNow(monitor) << log(instance);
    }

    // Types `keys` into the instance's main window, once the window
    // manager has made it the active one (keys sent before would reach the
    // other instance's windows).
    void keys(const TestDesktop& desktop, const Instance& instance, const std::string& keys)
    {
        const auto windows = windowsNamed(desktop, "Quillfen tandor", instance.process->pid());
        ASSERT_FALSE(windows.empty()) << log(instance);
        const std::string window = windows.front();
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < end;) {
            desktop.run("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
            std::string active = desktop.run("xdotool getactivewindow 2>/dev/null");
            while (!active.empty() && (active.back() == '\n' || active.back() == ' '))
                active.pop_back();
            if (active == window) {
                desktop.run("xdotool key --clearmodifiers --delay 300 " + keys);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "the window manager never made the main window of the " << instance.name << " instance active; its log:\n"
               << log(instance);
    }

    // Picks Options > Audio > Reset Device with the keyboard, each key once
    // the menu it goes to is on screen: a busy desktop can show a menu after
    // the next key went by. Tried again from closed menus until `picked`
    // holds, for up to a minute and a half.
    void pickResetDevice(const TestDesktop& desktop, const Instance& instance, const std::function<bool()>& picked)
    {
        using Clock = std::chrono::steady_clock;
        // GTK's menu popups carry the program's name as their title.
        const auto menusShown = [&] { return windowsNamed(desktop, "tandor", instance.process->pid()).size(); };
        const auto waitUntil = [](const std::function<bool()>& condition, std::chrono::seconds limit) {
            for (auto end = Clock::now() + limit; !condition() && Clock::now() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return condition();
        };
        for (auto end = Clock::now() + std::chrono::seconds(90); !picked() && Clock::now() < end;) {
            // Menus an earlier try left open go first (the open menu holds
            // the keyboard, so Escape reaches it).
            for (int tries = 0; tries < 5 && menusShown() > 0; ++tries) {
                desktop.run("xdotool key Escape");
                waitUntil([&] { return menusShown() == 0; }, std::chrono::seconds(3));
            }
            if (menusShown() > 0)
                continue;
            ASSERT_NO_FATAL_FAILURE(keys(desktop, instance, "alt+o"));
            // Options opens with Audio selected and its submenu beside it.
            if (!waitUntil([&] { return menusShown() >= 2; }, std::chrono::seconds(15)))
                continue;
            desktop.run("xdotool key --clearmodifiers a r");
            waitUntil(picked, std::chrono::seconds(10));
        }
        ASSERT_TRUE(picked()) << "Reset Device was not reached through the menu" << log(instance);
    }

    // Closes the instance through the window manager, answering the save
    // question with Return, and gives its exit status.
    int close(const TestDesktop& desktop, Instance& instance)
    {
        closeAnsweringSave(desktop, *instance.process, 20);
        int status = -1;
        return instance.process->waitForExit(10, &status) ? status : -2;
    }

    std::string log(const Instance& instance) const
    {
        return readTextFile(instance.home / "tandor.log") + readTextFile(instance.home / "debug.log");
    }

    std::string programPath;
    fs::path pluginDir, work;
};

TEST_F(TwoInstances, BothPlayAtTheirTempoAfterARestartBetweenThem)
{
    TestDesktop desktop;
    ASSERT_TRUE(desktop.started());
    JackTestServer server(16);
    ASSERT_TRUE(server.started());
    // Test drummers write (c + 1) / 32 on output c: the Kitbox plays 1/32 on
    // the left of the first pair, the Kitcraft's first output 1/32 on the
    // left of the second.
    const auto kitbox = [](const fs::path& plugins, int tempo) {
        return oneDrummerProject(plugins, "KitBox.vst", tempo);
    };
    Instance first{"first", kitbox, 0, 1.0 / 32.0, 120, {}, nullptr};
    Instance second{"second", kitcraftOnPair2Project, 1, 1.0 / 32.0, 90, {}, nullptr};
    const long firstBeat = 60L * kRate / first.tempo;     // 22050 frames
    const long secondBeat = 60L * kRate / second.tempo;   // 29400 frames

    ASSERT_NO_FATAL_FAILURE(start(first, desktop, server));
    {
        JackMonitor monitor(server.name(), 4, 90 * kRate);
        ASSERT_TRUE(monitor.connected());
        ASSERT_NO_FATAL_FAILURE(metronomeOn(desktop, first, monitor, 0));
        const auto grid = clickGrid(monitor, 0, monitor.frames(), first.level, firstBeat, 60);
        ASSERT_GE(grid.onBeat, 3) << "the first instance was not heard on its beat: " << heardNow(monitor)
                                  << log(first);
        EXPECT_EQ(grid.off, std::vector<long>{}) << "first instance, before the restart";
    }

    // The server stops under the first instance and starts again under
    // the same name once the first instance has let go of its dead client
    // (libjack's close deadlocks more often when the server comes back
    // under it); then the second instance starts on it.
    server.kill();
    const auto logHas = [&](const char* line) {
        return readTextFile(first.home / "debug.log").find(line) != std::string::npos;
    };
    const auto letGo = [&] {
        return logHas("JACK server gone: client closed") || logHas("JACK server does not answer: closing abandoned");
    };
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !letGo() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(letGo()) << "the first instance never let go of its client" << log(first);
    // Now and then libjack's own close of a client whose server died never
    // returns (its threads leave one of its locks held): the program gives
    // the call up after its limit, and from then on says the server does
    // not answer rather than wait on libjack again.
    const bool closeNeverEnded = logHas("JACK server does not answer: closing abandoned");
    ASSERT_TRUE(server.restart());
    ASSERT_NO_FATAL_FAILURE(start(second, desktop, server));
    JackMonitor monitor(server.name(), 4, 200 * kRate);
    ASSERT_TRUE(monitor.connected());
    ASSERT_NO_FATAL_FAILURE(metronomeOn(desktop, second, monitor, 2));
    auto grid = clickGrid(monitor, 2, monitor.frames(), second.level, secondBeat, 60);
    ASSERT_GE(grid.onBeat, 3) << "the second instance was not heard on its beat: " << heardNow(monitor)
                              << log(second);
    EXPECT_EQ(grid.off, std::vector<long>{}) << "second instance, beside the first one's lost client";

    // Options > Audio > Reset Device in the first instance: it plays on the
    // restarted server again, beside the second one, each at its tempo.
    const auto hostsMade = [&] {
        const std::string text = readTextFile(first.home / "debug.log");
        size_t count = 0;
        for (size_t at = text.find("Creating new audio host"); at != std::string::npos;
             at = text.find("Creating new audio host", at + 1))
            ++count;
        return count;
    };
    if (closeNeverEnded) {
        std::cout << "libjack's close of the first instance's dead client never returned: Reset Device is "
                     "checked to say so"
                  << std::endl;
        const auto boxes = [&] { return windowsNamed(desktop, "Audio Error", first.process->pid()); };
        ASSERT_NO_FATAL_FAILURE(pickResetDevice(desktop, first, [&] { return !boxes().empty(); }));
        EXPECT_EQ(hostsMade(), 1u) << log(first);
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < end;) {
            const auto shown = boxes();
            if (shown.empty())
                break;
            desktop.run("xdotool windowactivate --sync " + shown.front() + " key Return >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_TRUE(boxes().empty()) << "the box stayed up" << log(first);
        EXPECT_EQ(close(desktop, second), 0) << log(second);
        EXPECT_EQ(close(desktop, first), 0) << log(first);
        return;
    }
    const size_t hostsBefore = hostsMade();
    ASSERT_NO_FATAL_FAILURE(pickResetDevice(desktop, first, [&] { return hostsMade() > hostsBefore; }));
    const size_t from = monitor.frames();
    grid = clickGrid(monitor, 0, from, first.level, firstBeat, 60);
    EXPECT_GE(grid.onBeat, 3) << "the first instance was not heard on its beat after Reset Device: "
                              << heardNow(monitor) << log(first);
    EXPECT_EQ(grid.off, std::vector<long>{}) << "first instance, after Reset Device";
    grid = clickGrid(monitor, 2, from, second.level, secondBeat, 60);
    EXPECT_GE(grid.onBeat, 3) << "the second instance was not heard on its beat beside the first: "
                              << heardNow(monitor) << log(second);
    EXPECT_EQ(grid.off, std::vector<long>{}) << "second instance, beside the first one";

    EXPECT_EQ(close(desktop, second), 0) << log(second);
    EXPECT_EQ(close(desktop, first), 0) << log(first);
}

}  // namespace
