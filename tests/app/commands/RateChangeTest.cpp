// The program's plug-ins at a new audio rate: the JACK server started again
// at another rate, and Reset Device, make the change, as with a user's
// server. (One server: libjack serves one server per process.) A
// drummer that fails to switch on at the new rate is named in the
// program's own box, once, and the engine's log names its slot; Reset
// Device, at the same rate, tries it again, and once it takes the change
// it is heard again. A change that comes while a drummer is held in its
// process call past the bound is made once the drummer is back.
#include "app/shell/HostFrame.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "app/commands/AudioTestSupport.h"
#include "app/dialogs/DialogTestSupport.h"
#include "engine/JackMonitor.h"
#include "engine/JackTestServer.h"
#include "engine/LogCapture.h"
#include "engine/Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/BoundedRegion.h"
#include "engine/host/tandorHost.h"
#include "plugins/TestDrummerControl.h"

using namespace dialogtest;

namespace {

const char* const kSwitchedOff =
    "Drummer 1 (TestDrummer2.vst) could not be switched on at the new rate and stays silent: it failed when "
    "switched on at 48000 Hz. Options > Audio > Reset Device or loading it again tries once more, and so does "
    "the next change of rate.";

// Reset Device, and whatever it posted for the event loop.
void resetDevice(HostFrame& frame)
{
    wxCommandEvent command;
    frame.OnResetDevice(command);
    wxTheApp->ProcessPendingEvents();
}

bool loggedStarting(LogCapture& log, const std::string& start)
{
    for (const std::string& line : log.lines())
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// The levels of outputs 1 and 2 in a clean stretch of `monitor`.
void expectHeard(const JackMonitor& monitor, float left, float right)
{
    ASSERT_TRUE(monitor.connected());
    size_t from = 0, to = 0;
    ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + 48000 / 4, 30.0));
    ASSERT_TRUE(monitor.waitForCleanFrames(48000 / 4, 60.0, from, to));
    EXPECT_NEAR(monitor.peak(0, from, to), left, 1e-6f);
    EXPECT_NEAR(monitor.peak(1, from, to), right, 1e-6f);
}

}  // namespace

TEST(RateChange, ADrummerLeftSilentIsNamedOnceAndResetDeviceBringsItBack)
{
    Watchdog watchdog(150);
    TempHome home;
    JackTestServer server(2, 44100, 256, 1000);
    ASSERT_TRUE(server.started());
    storeJackPreferences(256);
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    LogCapture log;
    RunningFrame running;
    ASSERT_TRUE(theAudioHost->isRunning());
    ASSERT_TRUE(waitUntilServerAnswers());
    HostFrame& frame = *running.frame;
    tandorhost& engine = *running.engine;
    // Drummer 1 fails when switched on; drummer 2 beside it does not.
    ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), 0);
    ASSERT_EQ(loadTestDrummer(frame, "KitBox.vst"), 1);
    testdrummer::TestDrummerControl& failing = *testdrummer::testDrummerControl(engine.slots[0].load()->effect);
    failing.level[0] = 0.25f;
    failing.level[1] = 0.25f;
    failing.throwInRateCalls = testdrummer::kRateCallMainsOn;

    watchdog.at("the server to start again at 48000 Hz");
    server.kill();
    ASSERT_TRUE(waitForLostStream());
    ASSERT_TRUE(server.restart(48000));
    JackMonitor monitor(server.name(), 2, 120 * 48000);
    ASSERT_TRUE(waitUntilServerAnswers());
    watchdog.at("the first Reset Device");
    wxTEST_DIALOG(resetDevice(frame), ExpectMessage(kSwitchedOff, "Drummer Error"));
    ASSERT_TRUE(theAudioHost->isRunning());
    EXPECT_EQ(engine.getSampleRate(), 48000.0);
    EXPECT_EQ(engine.switchedOffPlugins(), 1u);
    EXPECT_TRUE(loggedStarting(log, "Drummer 1: Serious error in EffMainsChanged(1)!"));
    // Only drummer 2 plays.
    ASSERT_NO_FATAL_FAILURE(expectHeard(monitor, 1.0f / 32.0f, 2.0f / 32.0f));

    // Tried again at the same rate; failing again, it is not told of again.
    const int switchesBefore = testdrummer::countDispatches(failing, effMainsChanged);
    watchdog.at("Reset Device while it still fails");
    {
        FailOnDialog noBox;
        resetDevice(frame);
    }
    EXPECT_GT(testdrummer::countDispatches(failing, effMainsChanged), switchesBefore) << "not tried again";
    EXPECT_EQ(engine.switchedOffPlugins(), 1u);

    failing.throwInRateCalls = 0;
    watchdog.at("Reset Device once it switches on");
    {
        FailOnDialog noBox;
        resetDevice(frame);
    }
    EXPECT_EQ(engine.switchedOffPlugins(), 0u);
    EXPECT_EQ(failing.sampleRate, 48000.0f);
    ASSERT_NO_FATAL_FAILURE(expectHeard(monitor, 0.25f + 1.0f / 32.0f, 0.25f + 2.0f / 32.0f));
    watchdog.at("the close");
    EXPECT_TRUE(running.close(true));
}

TEST(RateChange, AChangeRefusedWhileADrummerIsHeldIsMadeOnceItIsBack)
{
    Watchdog watchdog(120);
    TempHome home;
    JackTestServer server(2, 44100, 256, 1000);
    ASSERT_TRUE(server.started());
    storeJackPreferences(256);
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    LogCapture log;
    RunningFrame running;
    ASSERT_TRUE(theAudioHost->isRunning());
    ASSERT_TRUE(waitUntilServerAnswers());
    HostFrame& frame = *running.frame;
    tandorhost& engine = *running.engine;
    ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), 0);
    testdrummer::TestDrummerControl& control = *testdrummer::testDrummerControl(engine.slots[0].load()->effect);
    ASSERT_TRUE(PumpUntil([&] { return control.processCalls.load() > 4; }, std::chrono::seconds(20)));
    CallLimit limit(std::chrono::milliseconds(200));
    watchdog.at("the drummer to be held past the bound");
    control.holdProcess = 1;
    ASSERT_TRUE(PumpUntil([&] { return engine.pluginCalls.overdue(BoundedRegionGuard::limit()) == 0; },
                          std::chrono::seconds(20)));

    // The server's word of a new rate, from a thread of its own as JACK's
    // notification thread gives it: the dummy server cannot change its rate
    // while it runs, and PipeWire changes none while a client is held.
    std::thread([] { theAudioHost->serverRateChanged(48000.0); }).join();
    watchdog.at("the change to be refused");
    ASSERT_TRUE(PumpUntil([&] { return loggedStarting(log, "The change to 48000 Hz waits"); },
                          std::chrono::seconds(20)));
    EXPECT_EQ(engine.getSampleRate(), 44100.0) << "changed while the render was held";
    EXPECT_EQ(control.sampleRate, 44100.0f);

    watchdog.at("the change once the drummer is back");
    control.holdProcess = 0;
    EXPECT_TRUE(PumpUntil([&] { return engine.getSampleRate() == 48000.0 && control.sampleRate == 48000.0f; },
                          std::chrono::seconds(20)))
        << "the change was not made once the drummer was back";
    EXPECT_EQ(control.mainsOn.load(), 1);
    EXPECT_EQ(engine.switchedOffPlugins(), 0u);
    watchdog.at("the close");
    EXPECT_TRUE(running.close(true));
}
