// The close of the built program when a drummer does not return from its
// process call (a sampler hung loading a kit) and when one crashes in its
// own close. A user closes it through the window manager and saves at the
// question: with the drummer held, the program ends with status 0 within
// the time limit of a call to the audio server and a margin, on JACK and
// on ALSA alike, the project and the preferences written and the debug log
// naming the drummer; nothing is unloaded. A drummer that aborts in its
// close costs the exit status only: the preferences are written before it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProgramFiles.h"
#include "ProgramProcess.h"
#include "ProgramWindows.h"
#include "TestDesktop.h"
#include "engine/JackTestServer.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// How long the program waits at most on a call into a plug-in or to the
// audio server (JackOutput::kCallLimit), and what this test allows beyond
// it on a slow, busy machine. A close held by the drummer never ends.
constexpr double kCallLimitSeconds = 10;
constexpr double kMargin = 50;

const char* const kTimeSigKey = "<key>TimeSigNum</key>\n\t<string>";

// `plist` with one more entry.
std::string withEntry(std::string plist, const std::string& key, const std::string& value)
{
    const std::string entry = "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
    plist.insert(plist.find("</dict>"), entry);
    return plist;
}

// The numerator the stored preferences hold; empty when none.
std::string storedNumerator(const std::string& plist)
{
    const size_t at = plist.find(kTimeSigKey);
    if (at == std::string::npos)
        return {};
    const size_t from = at + std::string(kTimeSigKey).size();
    return plist.substr(from, plist.find('<', from) - from);
}

bool waitForFile(const fs::path& path, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class StuckPluginClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* program = std::getenv("TANDOR_PROGRAM");
        const char* plugins = std::getenv("TANDOR_TEST_PLUGINS");
        ASSERT_TRUE(program && plugins) << "TANDOR_PROGRAM and TANDOR_TEST_PLUGINS must be set";
        programPath = program;
        pluginDir = plugins;
        char pattern[] = "/tmp/tandor-e2e-stuck.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        if (!HasFailure())
            fs::remove_all(work, ignored);
        else
            std::fprintf(stderr, "kept the run's files in %s\n", work.c_str());
    }

    std::string programPath;
    fs::path pluginDir, work;
};

TEST_F(StuckPluginClose, TheProgramEndsWithItsFilesWrittenWhateverTheDrummerDoes)
{
    enum class Drummer { Held, AbortsInClose };
    const struct {
        const char* name;
        const char* bundle;
        Drummer drummer;
        bool onJack;
    } cases[] = {
        {"held, on JACK", "TestDrummerHeld.vst", Drummer::Held, true},
        {"held, on ALSA", "TestDrummerHeld.vst", Drummer::Held, false},
        {"aborts in its close", "TestDrummerAbortsInClose.vst", Drummer::AbortsInClose, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path run = work / c.name;
        const fs::path home = run / "home";
        fs::create_directories(home / ".config");
        fs::create_directories(home / ".local/share");
        TestDesktop desktop;
        ASSERT_TRUE(desktop.started());
        std::unique_ptr<JackTestServer> server;
        // On ALSA no JACK server is named that exists.
        std::string serverName = "tandor-e2e-none-" + std::to_string(getpid());
        std::string prefs;
        if (c.onJack) {
            server = std::make_unique<JackTestServer>(2);
            ASSERT_TRUE(server->started());
            serverName = server->name();
            prefs = jackPreferences(pluginDir, "system", {0});
        } else {
            writeTextFile(home / ".asoundrc", "pcm.drumnull16 { type null }\n");
            prefs = jackPreferences(pluginDir, "drumnull16", {0});
            prefs.replace(prefs.find("JACK Audio Connection Kit"), 25, "ALSA");
        }
        // The project sets 4/4: the close must store the 4.
        const fs::path prefsFile = home / ".config/com.quillfen.tandor.plist";
        writeTextFile(prefsFile, withEntry(prefs, "TimeSigNum", "3"));
        const fs::path project = run / "song.tdp";
        writeTextFile(project, oneDrummerProject(pluginDir, c.bundle, 120));
        const fs::path debugLog = run / "debug.log";
        const fs::path holdFile = run / "hold";
        const std::map<std::string, std::string> environment = {
            {"DISPLAY", desktop.display()},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_DATA_HOME", (home / ".local/share").string()},
            {"JACK_DEFAULT_SERVER", serverName},
            {"JACK_NO_START_SERVER", "1"},
            {"JACK_NO_AUDIO_RESERVATION", "1"},
            {"TANDOR_TEST_HOLD_FILE", holdFile.string()}};
        ProgramProcess tandor(programPath, {"-log", debugLog.string(), project.string()}, environment,
                              (run / "tandor.log").string());
        ASSERT_TRUE(waitForWindow(desktop, "Drummer 1", 60, tandor.pid())) << readTextFile(debugLog);
        // Ctrl+S saved the project: the program has done opening it.
        const std::vector<std::string> mainWindows = windowsNamed(desktop, "Quillfen tandor", tandor.pid());
        ASSERT_EQ(mainWindows.size(), 1u);
        const std::string& mainWindow = mainWindows.front();
        fs::remove(project);
        desktop.run("xdotool windowactivate --sync " + mainWindow + " key --clearmodifiers ctrl+s");
        ASSERT_TRUE(waitForFile(project, 30)) << "Ctrl+S wrote nothing\n" << readTextFile(debugLog);
        if (c.drummer == Drummer::Held) {
            writeTextFile(holdFile, "");
            ASSERT_TRUE(waitForFile(holdFile.string() + ".held", 30)) << "the drummer was not held";
        }
        // Written again by the save at the question.
        fs::remove(project);

        const auto closed = std::chrono::steady_clock::now();
        EXPECT_TRUE(closeAnsweringSave(desktop, tandor, kCallLimitSeconds + kMargin)) << "no save question";
        int status = 1000;
        if (!tandor.waitForExit(1, &status)) {
            ADD_FAILURE() << "the program did not end\n" << readTextFile(debugLog);
            continue;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
        const std::string log = readTextFile(debugLog);
        std::fprintf(stderr, "%s: ended %.1f s after the close\n", c.name, took);
        EXPECT_NE(readTextFile(project).find(c.bundle), std::string::npos) << "the project was not saved";
        EXPECT_EQ(storedNumerator(readTextFile(prefsFile)), "4") << readTextFile(prefsFile);
        if (c.drummer == Drummer::Held) {
            EXPECT_EQ(status, 0) << log;
            EXPECT_NE(log.find("Drummer 1 (TestDrummerHeld.vst) does not answer"), std::string::npos) << log;
            EXPECT_EQ(log.find("Plug-ins unloaded"), std::string::npos) << log;
        } else {
            EXPECT_EQ(status, -1) << "the drummer did not abort in its close\n" << log;
        }
    }
}

}  // namespace
