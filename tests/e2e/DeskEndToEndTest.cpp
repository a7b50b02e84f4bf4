// The built program as a newcomer meets it, on a 1280x800 desktop of its own
// (Xvfb and openbox) from a fresh home: the menus in sight once the first
// drummer is up, and no error box for a musician whose folders hold only
// plug-ins the chooser does not know by name. No sound is needed: the
// program runs without an audio device.
#include "ProgramProcess.h"
#include "TestDesktop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// What a loaded machine is given to start the program or carry out a step.
constexpr auto kWait = 60s;

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = kWait) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Shown windows whose title is exactly `title`.
std::vector<unsigned long> windowsTitled(const TestDesktop& desktop, const std::string& title) {
    std::istringstream lines(desktop.run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
    std::vector<unsigned long> ids;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            ids.push_back(std::strtoul(line.c_str(), nullptr, 10));
    return ids;
}

// The main window and the start-up chooser share the program's name.
constexpr const char* kProgramTitle = "Quillfen tandor";

class DeskEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.started()) << "no desktop (Xvfb, openbox)";
        const char* program = std::getenv("TANDOR_PROGRAM");
        const char* plugins = std::getenv("TANDOR_TEST_PLUGINS");
        ASSERT_TRUE(program && plugins) << "TANDOR_PROGRAM and TANDOR_TEST_PLUGINS must be set";
        programPath = program;
        pluginDir = plugins;
        char pattern[] = "/tmp/tandor-desk.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        home = work / "home";
        fs::create_directories(home / ".config");
        fs::create_directories(home / ".local/share");
    }

    void TearDown() override {
        tandor.reset();
        std::error_code ignored;
        if (!HasFailure())
            fs::remove_all(work, ignored);
        else
            std::fprintf(stderr, "kept the run's files in %s\n", work.c_str());
    }

    // Starts the program with `folder` as the user's plug-in folder and no
    // audio device (no host API has the name, no JACK server runs).
    void start(const fs::path& folder) {
        std::ofstream(home / ".config/com.quillfen.tandor.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "\t<key>AudioAPI</key>\n\t<string>no such audio</string>\n"
               "\t<key>Path1</key>\n\t<string>"
            << folder.string() << "</string>\n</dict>\n</plist>\n";
        tandor = std::make_unique<ProgramProcess>(
            programPath, std::vector<std::string>{},
            std::map<std::string, std::string>{{"DISPLAY", desktop.display()},
                                               {"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()},
                                               {"XDG_DATA_HOME", (home / ".local/share").string()},
                                               {"JACK_DEFAULT_SERVER", "tandor-desk-none-" + std::to_string(getpid())},
                                               {"JACK_NO_START_SERVER", "1"}},
            (work / "tandor.log").string());
    }

    // The start-up chooser or New Drummer's: a second window with the
    // program's name, framed and shown.
    bool chooserUp() {
        const auto ids = windowsTitled(desktop, kProgramTitle);
        return ids.size() == 2 && desktop.managed(ids[0]) && desktop.managed(ids[1]);
    }

    // Types `keys` into the chooser once the window manager has made it the
    // active window.
    void typeIntoChooser(const std::string& keys) {
        for (const unsigned long id : windowsTitled(desktop, kProgramTitle))
            if (desktop.transientFor(id) != 0)
                desktop.run("xdotool windowactivate --sync " + std::to_string(id) + " key " + keys);
    }

    std::string log() const { return readFile(work / "tandor.log"); }

    TestDesktop desktop{kScreenWidth, kScreenHeight};
    std::string programPath;
    fs::path pluginDir, work, home;
    std::unique_ptr<ProgramProcess> tandor;
};

}  // namespace

TEST_F(DeskEndToEnd, TheFirstDrummerLeavesTheMenusInSight) {
    start(pluginDir);
    ASSERT_TRUE(waitUntil([&] { return chooserUp(); })) << log();
    typeIntoChooser("Return");  // the first drummer listed
    unsigned long drummer = 0;
    ASSERT_TRUE(waitUntil([&] {
        drummer = desktop.windowTitled("Drummer 1");
        return drummer != 0 && desktop.managed(drummer) && windowsTitled(desktop, kProgramTitle).size() == 1;
    })) << log();
    const unsigned long main = desktop.windowTitled(kProgramTitle);
    const unsigned long toolbar = desktop.windowTitled("Toolbar");
    const unsigned long mixer = desktop.windowTitled("Mixer");
    ASSERT_TRUE(main && toolbar && mixer);
    ASSERT_TRUE(waitUntil([&] { return desktop.managed(main) && desktop.managed(toolbar) && desktop.managed(mixer); }));

    // The main window at the top left, where a menu bar is looked for; the
    // window manager offers neither maximising nor resizing it.
    const TestDesktop::Rect mainRect = desktop.outerRect(main);
    EXPECT_EQ(mainRect.x, 0);
    EXPECT_EQ(mainRect.y, 0);
    const std::string actions = desktop.run("xprop -id " + std::to_string(main) + " _NET_WM_ALLOWED_ACTIONS");
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;

    // Nothing stacked above it covers it, and every window is on the screen.
    const std::vector<unsigned long> stack = desktop.stacking();
    const auto mainAt = std::find(stack.begin(), stack.end(), main);
    ASSERT_NE(mainAt, stack.end());
    for (auto above = mainAt + 1; above != stack.end(); ++above) {
        const TestDesktop::Rect rect = desktop.outerRect(*above);
        EXPECT_FALSE(rect.intersects(mainRect))
            << desktop.run("xprop -id " + std::to_string(*above) + " WM_NAME") << " covers the main window";
    }
    for (const unsigned long window : {main, toolbar, mixer, drummer}) {
        const TestDesktop::Rect rect = desktop.outerRect(window);
        EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= kScreenWidth &&
                    rect.y + rect.height <= kScreenHeight)
            << desktop.run("xprop -id " + std::to_string(window) + " WM_NAME") << rect.x << "," << rect.y << " "
            << rect.width << "x" << rect.height;
    }
    // The toolbar and the mixer are in sight beside and below the menus.
    EXPECT_FALSE(desktop.outerRect(toolbar).intersects(mainRect));
    EXPECT_FALSE(desktop.outerRect(mixer).intersects(mainRect));
    EXPECT_FALSE(desktop.outerRect(drummer).intersects(desktop.outerRect(toolbar)));
}

TEST_F(DeskEndToEnd, OnlyTheMusiciansOwnPluginInTheFoldersOpensTheChooserWithoutAsking) {
    const fs::path folder = work / "plugins";
    fs::create_directories(folder);
    fs::copy_file(fs::path(pluginDir) / "TestDrummer0.vst/Contents/x86_64-linux/TestDrummer0.so",
                  folder / "MyKit.so");
    start(folder);
    // The chooser opens at once; a box, had there been one, would have come
    // before it and kept it away until answered.
    ASSERT_TRUE(waitUntil([&] { return chooserUp(); })) << log();
    EXPECT_EQ(desktop.windowTitled("Drummer Error"), 0u);
    typeIntoChooser("Escape");
    ASSERT_TRUE(waitUntil([&] { return windowsTitled(desktop, kProgramTitle).size() == 1; }));

    // New Drummer (Ctrl+Shift+N in the main window) the same way.
    unsigned long main = 0;
    ASSERT_TRUE(waitUntil([&] {
        main = desktop.windowTitled(kProgramTitle);
        return main != 0 && desktop.managed(main);
    }));
    desktop.run("xdotool windowactivate --sync " + std::to_string(main) + " key --clearmodifiers ctrl+shift+n");
    ASSERT_TRUE(waitUntil([&] { return chooserUp(); })) << log();
    EXPECT_EQ(desktop.windowTitled("Drummer Error"), 0u);
}
