// The program's plug-ins at a new audio rate: the JACK server started again
// at another rate, and Reset Device, make the change, as with a user's
// server. (One server: libjack serves one server per process.) A drummer
// that fails to switch on at the new rate, or refuses the rate, is named in
// the program's own box after every try that leaves it so, and the
// engine's log names its slot; Reset Device, at the same rate, tries a
// silent one again, also while another drummer holds the render, and once
// it takes the change it is heard again. A change that comes while a
// drummer is held in its process call past the bound is made once the
// drummer is back.
#include "app/shell/HostFrame.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "app/commands/AudioTestSupport.h"
#include "app/dialogs/DialogTestSupport.h"
#include "engine/DrummerHeard.h"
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

// What the box says of drummer 1 after a step.
enum class Box { None, SwitchedOff, RefusedRate };

std::string boxText(Box box, int rate)
{
    const std::string name = "Drummer 1 (TestDrummer2.vst)";
    const std::string hz = std::to_string(rate) + " Hz";
    if (box == Box::SwitchedOff)
        return name + " could not be switched on at the new rate and stays silent: it failed when switched on at " +
               hz + ". Options > Audio > Reset Device or loading it again tries once more, and so does the next "
                    "change of rate.";
    return name + " did not take the rate of " + hz +
           " and may play at the wrong pitch and tempo until it is loaded again or the rate changes once more.";
}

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

// One try: the server started again at `rate` (unless it runs at it
// already), then Reset Device.
struct Step {
    int rate;
    std::int32_t throws;  // testdrummer::RateCall bits drummer 1 throws in from this step on
    bool holdOther;       // drummer 2 holds the render through Reset Device, let go after it
    Box box;
    bool firstHeard;      // drummer 1 plays after the step
};

struct Tries {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const Tries& row, std::ostream* out) { *out << row.name; }

class RateChangeTries : public testing::TestWithParam<Tries> {};

constexpr std::int32_t kMainsOff = testdrummer::kRateCallMainsOff;
constexpr std::int32_t kSampleRate = testdrummer::kRateCallSampleRate;
constexpr std::int32_t kMainsOn = testdrummer::kRateCallMainsOn;

}  // namespace

// Drummer 1 (0.25 on both outputs) fails as each step says; drummer 2 beside
// it (1/32 and 2/32) never does.
TEST_P(RateChangeTries, EveryTryNamesTheDrummersItLeftSilentOrOffRate)
{
    Watchdog watchdog(170);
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
    ASSERT_EQ(loadTestDrummer(frame, "KitBox.vst"), 1);
    testdrummer::TestDrummerControl& failing = *testdrummer::testDrummerControl(engine.slots[0].load()->effect);
    testdrummer::TestDrummerControl& other = *testdrummer::testDrummerControl(engine.slots[1].load()->effect);
    failing.level[0] = 0.25f;
    failing.level[1] = 0.25f;

    int serverRate = 44100;
    std::unique_ptr<JackMonitor> monitor;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "the step to " << step.rate << " Hz");
        if (step.rate != serverRate || !monitor) {
            watchdog.at("the server to start again");
            // Let go while its server is there: a client left on a dead
            // server blocks the next one of its name.
            monitor.reset();
            server.kill();
            ASSERT_TRUE(waitForLostStream());
            ASSERT_TRUE(server.restart(step.rate));
            serverRate = step.rate;
            monitor = std::make_unique<JackMonitor>(server.name(), 2, static_cast<size_t>(60 * step.rate));
            ASSERT_TRUE(waitUntilServerAnswers());
        }
        failing.throwInRateCalls = step.throws;
        const int switchesBefore = testdrummer::countDispatches(failing, effMainsChanged);
        std::unique_ptr<CallLimit> limit;
        if (step.holdOther) {
            watchdog.at("drummer 2 to be held past the bound");
            limit = std::make_unique<CallLimit>(std::chrono::milliseconds(200));
            other.holdProcess = 1;
            ASSERT_TRUE(PumpUntil([&] { return engine.pluginCalls.overdue(BoundedRegionGuard::limit()) == 1; },
                                  std::chrono::seconds(20)));
        }
        const auto tryOnce = [&] {
            watchdog.at("Reset Device");
            resetDevice(frame);
            if (!step.holdOther)
                return;
            // The render does not answer: nothing is tried yet.
            EXPECT_EQ(engine.switchedOffPlugins(), 1u);
            watchdog.at("the try once drummer 2 is back");
            other.holdProcess = 0;
            EXPECT_TRUE(PumpUntil([&] { return (engine.switchedOffPlugins() == 0) == step.firstHeard; },
                                  std::chrono::seconds(20)))
                << "not tried once the render was back";
            wxTheApp->ProcessPendingEvents();
        };
        if (step.box == Box::None) {
            FailOnDialog noBox;
            tryOnce();
        } else {
            wxTEST_DIALOG(tryOnce(), ExpectMessage(boxText(step.box, step.rate), "Drummer Error"));
            EXPECT_TRUE(loggedStarting(log, "Drummer 1: Serious error in "));
        }
        limit.reset();
        ASSERT_TRUE(theAudioHost->isRunning());
        EXPECT_EQ(engine.getSampleRate(), step.rate);
        EXPECT_GT(testdrummer::countDispatches(failing, effMainsChanged), switchesBefore) << "not tried";
        EXPECT_EQ(engine.switchedOffPlugins(), step.firstHeard ? 0u : 1u);
        if (step.box == Box::None) {
            EXPECT_EQ(failing.sampleRate, static_cast<float>(step.rate));
        }
        const float first = step.firstHeard ? 0.25f : 0.0f;
        ASSERT_NO_FATAL_FAILURE(expectHeard(*monitor, step.rate, first + 1.0f / 32.0f, first + 2.0f / 32.0f));
    }
    watchdog.at("the close");
    EXPECT_TRUE(running.close(true));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RateChangeTries,
    testing::Values(
        Tries{"FailsAgainAtResetDevice",
              {{48000, kMainsOn, false, Box::SwitchedOff, false},
               {48000, kMainsOn, false, Box::SwitchedOff, false},
               {48000, 0, false, Box::None, true}}},
        Tries{"FailsAgainAtTheNextRate",
              {{48000, kMainsOn, false, Box::SwitchedOff, false},
               {96000, kMainsOn, false, Box::SwitchedOff, false},
               {44100, 0, false, Box::None, true}}},
        // Off pitch, not silent: it plays on at the old rate.
        Tries{"RefusesTheRate", {{48000, kSampleRate, false, Box::RefusedRate, true}, {44100, 0, false, Box::None, true}}},
        Tries{"RefusesTheRateWhenSuspended", {{48000, kMainsOff, false, Box::RefusedRate, true}}},
        // Named once, as silent.
        Tries{"FailsEveryCall", {{48000, kMainsOff | kSampleRate | kMainsOn, false, Box::SwitchedOff, false}}},
        // Reset Device finds the render held: the try is made once it is
        // back.
        Tries{"ResetDeviceWhileAnotherHoldsTheRender",
              {{48000, kMainsOn, false, Box::SwitchedOff, false}, {48000, 0, true, Box::None, true}}}),
    [](const testing::TestParamInfo<Tries>& info) { return info.param.name; });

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
