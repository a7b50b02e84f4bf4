// The close while a drummer is held inside its process call (a sampler
// loading a kit): the close waits for that call, the windows repainting,
// only until it has run for the limit of a call to the audio server. A
// drummer back before then is unloaded and the close goes on as usual;
// past it the preferences are written (with a setting changed just before
// the close), the log names the drummer and the process is ended at once
// with status 0 (here through the test's replacement of that end).
#include "app/shell/HostFrame.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <wx/evtloop.h>

#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "app/commands/AudioTestSupport.h"
#include "app/shell/Preferences.h"
#include "app/shell/ProcessEnd.h"
#include "engine/JackTestServer.h"
#include "engine/LogCapture.h"
#include "engine/Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/audio/JackOutput.h"
#include "engine/host/EffectSlot.h"
#include "engine/host/tandorHost.h"
#include "plugins/TestDrummerControl.h"

namespace {

using Clock = std::chrono::steady_clock;

// The ends of the process the close asked for, instead of ending it.
struct Ends {
    static inline int count = 0;
    static inline int status = -1;
    static inline Clock::time_point at;
    static void record(int endStatus)
    {
        ++count;
        status = endStatus;
        at = Clock::now();
    }
    Ends()
    {
        count = 0;
        ProcessEnd::replace(&record);
    }
    ~Ends() { ProcessEnd::replace(nullptr); }
};

bool logged(LogCapture& log, const std::string& start)
{
    for (const std::string& line : log.lines())
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

}  // namespace

TEST(HeldDrummerClose, TheCloseWaitsRepaintingUntilTheDrummerReturnsOrItsCallHasRunForTheLimit)
{
    Watchdog watchdog(200);
    const struct {
        const char* name;
        bool backInTheWait;
    } cases[] = {
        {"back while the close waits", true},
        {"not back within the limit", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        JackTestServer server(2, 44100, 256, 1000);
        ASSERT_TRUE(server.started());
        storeJackPreferences(256);
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        Ends ends;
        LogCapture log;
        RunningFrame running;
        ASSERT_TRUE(theAudioHost->isRunning());
        ASSERT_TRUE(waitUntilServerAnswers());
        HostFrame& frame = *running.frame;
        ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), 0);
        testdrummer::TestDrummerControl& control =
            *testdrummer::testDrummerControl(running.engine->slots[0].load()->effect);
        ASSERT_TRUE(PumpUntil([&] { return control.processCalls.load() > 4; }, std::chrono::seconds(20)));
        // The held call begins about now (the drummer looks at the flag
        // in its call).
        const Clock::time_point held = Clock::now();
        control.holdProcess = 1;
        ASSERT_TRUE(PumpUntil([&] { return control.heldInProcess.load() == 1; }, std::chrono::seconds(20)));
        running.engine->setTimeSigNumerator(7);

        // Paints that come while the close runs come from its wait.
        bool closing = false;
        int paints = 0;
        frame.Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
            if (closing) {
                ++paints;
                if (c.backInTheWait)
                    control.holdProcess = 0;
            }
            event.Skip();
        });
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        frame.Refresh();
        // Forced: no save question (a vetoable close asks it before all this).
        closing = true;
        frame.Close(true);
        closing = false;
        EXPECT_GT(paints, 0) << "no repaint while the close waited";
        EXPECT_EQ(Preferences().getInt("TimeSigNum"), 7);

        if (c.backInTheWait) {
            EXPECT_EQ(Ends::count, 0);
            EXPECT_TRUE(PumpUntil([&] { return running.frame == nullptr; }, std::chrono::seconds(30)));
            EXPECT_TRUE(log.contains("Plug-ins unloaded"));
            EXPECT_EQ(control.closed.load(), 1);
            continue;
        }
        ASSERT_EQ(Ends::count, 1);
        EXPECT_EQ(Ends::status, 0);
        // Never before the call has run for the limit; a close held by the
        // drummer would not end at all.
        EXPECT_GE(Ends::at - held, JackOutput::kCallLimit - std::chrono::seconds(1));
        EXPECT_LT(Ends::at - held, JackOutput::kCallLimit + std::chrono::seconds(40));
        EXPECT_TRUE(logged(log, "Drummer 1 (TestDrummer2.vst) does not answer: it has been in its process call for 10 s.")) << [&] {
            std::string all;
            for (const std::string& line : log.lines())
                all += line + "\n";
            return all;
        }();
        // Nothing was stopped or unloaded.
        EXPECT_FALSE(log.contains("MIDI terminated"));
        EXPECT_EQ(control.closed.load(), 0);
        EXPECT_TRUE(theAudioHost && theAudioHost->isRunning());

        // The process would have ended there; here the drummer comes back
        // and the window closes as usual.
        control.holdProcess = 0;
        ASSERT_TRUE(PumpUntil([&] { return control.heldInProcess.load() == 0; }, std::chrono::seconds(20)));
        EXPECT_TRUE(running.close(true));
        EXPECT_EQ(control.closed.load(), 1);
    }
}
