// A plug-in that throws outside its audio call, through the running main
// window with its JACK stream. One that throws while being set up (its main
// entry, the four set-up calls, a project's state before it is placed) is
// refused with the program's box and left as the throw left it: not closed,
// no further call; the program goes on, the other drummers load and are
// heard. One that throws later (editor idle, a key, its close at a Delete)
// is named in the log and the program goes on in the same order, without a
// box, the session still usable.
#include "app/shell/HostFrame.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "app/commands/AudioTestSupport.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/shell/PluginFolders.h"
#include "common/TestPlugins.h"
#include "engine/DrummerHeard.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"
#include "engine/LogCapture.h"
#include "engine/Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/EffectSlot.h"
#include "engine/host/tandorHost.h"
#include "plugins/TestDrummerControl.h"

using namespace dialogtest;

namespace {

// Stands for the main entry where a row names the call that throws.
constexpr VstInt32 kEntry = -1;

const std::string kFailure = "test drummer failure";

// The program as a user has it: its own JACK server, heard at the monitor
// ports, and the test plug-ins' folder among the plug-in folders.
class PlayingProgram {
public:
    // `throwIn` is what the throwing test drummer reads when entered; set
    // before the program starts any thread that may read the environment.
    explicit PlayingProgram(const std::string& throwIn)
        : server(2, 44100, 256), jack("JACK_DEFAULT_SERVER", server.name()),
          throwing(testdrummer::kThrowInVariable, throwIn)
    {
    }
    // Starts the main window; false when the audio stream does not run.
    bool start()
    {
        if (!server.started())
            return false;
        storeJackPreferences(256);
        running = std::make_unique<RunningFrame>();
        if (!theAudioHost || !theAudioHost->isRunning() || !waitUntilServerAnswers())
            return false;
        // Trusted as a folder of the user's: a project's plug-ins from there
        // load without a question.
        vstSearchPaths[1] = wxString::FromUTF8(testplugins::pluginDir());
        monitor = std::make_unique<JackMonitor>(server.name(), 2, 120 * 44100);
        return true;
    }
    HostFrame& frame() { return *running->frame; }
    tandorhost& engine() { return *running->engine; }

    TempHome home;
    JackTestServer server;
    ScopedEnv jack;
    ScopedEnv throwing;
    std::unique_ptr<RunningFrame> running;
    std::unique_ptr<JackMonitor> monitor;
};

// How the throwing plug-in is loaded.
enum class Way {
    Chosen,     // a drummer chosen by the user, between two that load
    Project,    // the middle one of three drummers in a project
    Companion,  // Plinker, beside two drummers
};

struct SetUpCase {
    const char* name;
    Way way;
    const char* throwIn;  // as the test drummer reads it
    VstInt32 opcode;      // the call that throws, kEntry for the main entry
    const char* logged;   // after the plug-in's name
};

const SetUpCase kSetUpCases[] = {
    {"Entry", Way::Chosen, "entry", kEntry, ": Serious error in the main entry: test drummer failure in its entry"},
    {"Open", Way::Chosen, "0", effOpen, ": Serious error in EffOpen(): test drummer failure"},
    {"SampleRate", Way::Chosen, "10", effSetSampleRate, ": Serious error in EffSetSampleRate(): test drummer failure"},
    {"BlockSize", Way::Chosen, "11", effSetBlockSize, ": Serious error in EffSetBlockSize(): test drummer failure"},
    {"SwitchedOn", Way::Chosen, "12", effMainsChanged, ": Serious error in EffMainsChanged(1): test drummer failure"},
    {"ProjectState", Way::Project, "24", effSetChunk, ": Serious error in EffSetChunk(): test drummer failure"},
    {"CompanionEntry", Way::Companion, "entry", kEntry,
     ": Serious error in the main entry: test drummer failure in its entry"},
    {"CompanionOpen", Way::Companion, "0", effOpen, ": Serious error in EffOpen(): test drummer failure"},
};

void PrintTo(const SetUpCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedAtSetUp : public ::testing::TestWithParam<SetUpCase> {};

}  // namespace

TEST_P(RefusedAtSetUp, IsToldInABoxLeftAsItIsAndTheOthersPlayOn)
{
    const SetUpCase& c = GetParam();
    Watchdog watchdog(200);
    LogCapture log;
    PlayingProgram program(c.throwIn);
    ASSERT_TRUE(program.start());
    HostFrame& frame = program.frame();
    tandorhost& engine = program.engine();
    const std::string throwingBundle = testplugins::bundlePath("TestDrummerThrows.vst");
    const wxString throwingPath = wxString::FromUTF8(throwingBundle);
    const wxString refusedDrummer =
        "Failed to load drummer " + frame.getPluginDisplayName(throwingPath) + " because it failed while being set up.";
    std::string refusedBundle = throwingBundle;
    std::string who = std::string(frame.getPluginDisplayName(throwingPath).utf8_str());
    testplugins::TemporaryFolder companionFolder;
    if (c.way == Way::Companion) {
        refusedBundle = testplugins::copyBundle("TestDrummerThrows.vst", companionFolder.path(), "Plinker.vst");
        ASSERT_FALSE(refusedBundle.empty());
        // In place of the test plug-ins' folder, which holds a Plinker too.
        vstSearchPaths[1] = wxString::FromUTF8(companionFolder.path());
        who = "Plinker";
    }
    const int madeBefore = testplugins::instancesOf(refusedBundle).made;

    watchdog.at("the plug-in that throws");
    switch (c.way) {
    case Way::Chosen:
        ASSERT_EQ(loadTestDrummer(frame, "KitBox.vst"), 0);
        frame.rememberUserPickedPlugin(throwingPath);
        wxTEST_DIALOG(frame.loadChosenDrummer(throwingPath),
                      ExpectMessage(std::string(refusedDrummer.utf8_str()), "Drummer Error"));
        // The next one takes the slot the refused one never had.
        ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), 1);
        break;
    case Way::Project: {
        // Saved with all three; the middle one throws only when handed its
        // state, which a project does before placing it.
        ASSERT_EQ(loadTestDrummer(frame, "KitBox.vst"), 0);
        ASSERT_EQ(loadTestDrummer(frame, "TestDrummerThrows.vst"), 1);
        ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), 2);
        const std::string project = program.home.path() + "/three.tdp";
        ASSERT_TRUE(frame.saveProject(wxString::FromUTF8(project)));
        bool opened = false;
        wxTEST_DIALOG(opened = frame.open(wxString::FromUTF8(project)),
                      ExpectMessage(std::string(refusedDrummer.utf8_str()), "Drummer Error"));
        EXPECT_TRUE(opened);
        break;
    }
    case Way::Companion:
        ASSERT_EQ(loadTestDrummer(frame, "KitBox.vst"), 0);
        ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), 1);
        wxTEST_DIALOG(frame.startPLinker(),
                      ExpectMessage("Failed to load Plinker because it failed while being set up.", "Plinker Error"));
        EXPECT_EQ(frame.plkWindow, nullptr);
        EXPECT_EQ(engine.plkSlot.load(), nullptr);
        break;
    }

    // The program runs on with the two others placed, and only them.
    EXPECT_EQ(frame.drummerCount, 2);
    ASSERT_NE(engine.slots[0].load(), nullptr);
    ASSERT_NE(engine.slots[1].load(), nullptr);
    EXPECT_EQ(engine.slots[2].load(), nullptr);
    EXPECT_TRUE(log.contains(who + c.logged));

    // The refused instance is left as the throw left it.
    const testplugins::Instances after = testplugins::instancesOf(refusedBundle);
    if (c.opcode == kEntry) {
        EXPECT_EQ(after.made, madeBefore) << "the entry threw, yet made an instance";
    } else {
        ASSERT_GT(after.made, madeBefore);
        ASSERT_NE(after.last, nullptr);
        const testdrummer::TestDrummerControl& refused = *after.last;
        EXPECT_EQ(refused.closed.load(), 0) << "closed after it threw";
        const int calls = refused.dispatchCount.load(std::memory_order_acquire);
        ASSERT_GT(calls, 0);
        EXPECT_EQ(refused.dispatches[calls - 1].opcode, c.opcode) << "called again after it threw";
        EXPECT_EQ(refused.processCalls.load(), 0);
    }

    watchdog.at("the other drummers to be heard");
    ASSERT_NO_FATAL_FAILURE(expectHeard(*program.monitor, 44100, 2.0f / 32.0f, 4.0f / 32.0f));
    watchdog.at("the close");
    EXPECT_TRUE(program.running->close(true));
}

INSTANTIATE_TEST_SUITE_P(PluginThrows, RefusedAtSetUp, ::testing::ValuesIn(kSetUpCases),
                         [](const ::testing::TestParamInfo<SetUpCase>& info) { return std::string(info.param.name); });

namespace {

// A drummer that throws in calls the windows make once it plays: what
// makes the call, and what is logged after "Drummer 2".
struct LaterCase {
    const char* name;
    std::uint64_t throwIn;  // throwInCalls bits
    const char* logged;
};

}  // namespace

TEST(PluginThrows, ALaterThrowIsLoggedAndTheProgramGoesOnInTheSameOrder)
{
    using testdrummer::throwBit;
    Watchdog watchdog(200);
    LogCapture log;
    PlayingProgram program("");
    ASSERT_TRUE(program.start());
    HostFrame& frame = program.frame();
    tandorhost& engine = program.engine();
    ASSERT_EQ(loadTestDrummer(frame, "KitBox.vst"), 0);

    const LaterCase cases[] = {
        {"editor idle", throwBit(effEditIdle), ": Serious error in EffEditIdle(): test drummer failure"},
        {"space in its window", throwBit(effEditKeyDown), ": Serious error in EffEditKeyDown(): test drummer failure"},
        {"Delete", throwBit(effEditClose) | throwBit(effClose), ": Serious error in EffClose(): test drummer failure"},
    };
    for (const LaterCase& c : cases) {
        SCOPED_TRACE(c.name);
        watchdog.at(c.name);
        ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), 1);
        DrumWindow* window = frame.drumWindows[1].load();
        testdrummer::TestDrummerControl& control = *testdrummer::testDrummerControl(window->getEffect());
        ASSERT_TRUE(PumpUntil([&] { return control.processCalls.load() > 4; }, std::chrono::seconds(20)));
        control.throwInCalls = c.throwIn;
        {
            FailOnDialog noBox;
            if (c.throwIn & throwBit(effEditIdle)) {
                const int before = testdrummer::countDispatches(control, effEditIdle);
                EXPECT_TRUE(PumpUntil([&] { return testdrummer::countDispatches(control, effEditIdle) > before + 3; },
                                      std::chrono::seconds(20)))
                    << "the idle timer stopped after a throw";
            } else if (c.throwIn & throwBit(effEditKeyDown)) {
                // The key counts as not taken: the space bar starts the
                // drummer's pattern as with an editor that ignores it.
                frame.childActivated(window);
                wxKeyEvent key(wxEVT_KEY_DOWN);
                key.m_keyCode = WXK_SPACE;
                frame.OnKeyDown(key);
                wxKeyEvent up(wxEVT_KEY_UP);
                frame.OnKeyUp(up);
                EXPECT_EQ(testdrummer::countDispatches(control, effEditKeyDown), 1);
                const int lists = std::min(control.eventListCount.load(), testdrummer::kMaxEventLists);
                bool started = false;
                for (int l = 0; l < lists; ++l)
                    started = started || (control.eventLists[l].storedEvents > 0 &&
                                          control.eventLists[l].events[0].bytes[offsetof(VstMidiEvent, midiData)] == 0xFA);
                EXPECT_TRUE(started) << "no Start after the key";
            }
            // Out again; the close of the last row throws in it.
            if (!(c.throwIn & throwBit(effClose)))
                control.throwInCalls = 0;
            frame.closeDrummer(1);
            wxTheApp->ProcessPendingEvents();
        }
        EXPECT_TRUE(log.contains("Drummer 2" + std::string(c.logged)));
        EXPECT_EQ(frame.drummerCount, 1);
        EXPECT_EQ(engine.slots[1].load(), nullptr);
        EXPECT_EQ(control.closed.load(), (c.throwIn & throwBit(effClose)) ? 0 : 1);
        // Drummer 1 alone, playing on.
        ASSERT_NO_FATAL_FAILURE(expectHeard(*program.monitor, 44100, 1.0f / 32.0f, 2.0f / 32.0f));
    }

    // The session goes on: its unsaved project is saved as it stands.
    watchdog.at("the save");
    const std::string project = program.home.path() + "/after.tdp";
    {
        FailOnDialog noBox;
        ASSERT_TRUE(frame.saveProject(wxString::FromUTF8(project)));
    }
    std::ifstream in(project, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find(testplugins::bundlePath("KitBox.vst")), std::string::npos);
    EXPECT_EQ(saved.find("TestDrummer2.vst"), std::string::npos);
    watchdog.at("the close");
    EXPECT_TRUE(program.running->close(true));
}
