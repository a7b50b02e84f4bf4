// The close while a drummer is held inside its process call (a sampler
// loading a kit): the close waits for that call, the windows repainting,
// only until it has run for the windows' bound on a plug-in (here made
// short). A drummer back before then is unloaded and the close goes on as
// usual; past it the preferences are written (with a setting changed just
// before the close), the log names the drummer and how long its call has
// run, and the process is ended at once with status 0 (here through the
// test's replacement of that end), without a box: also when a drummer goes
// into its long call only after the close's look, while another is unloaded.
#include "app/shell/HostFrame.h"

#include <chrono>
#include <cstdlib>
#include <regex>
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
#include "engine/host/BoundedRegion.h"
#include "engine/host/EffectSlot.h"
#include "engine/host/tandorHost.h"
#include "plugins/TestDrummerControl.h"

namespace {

using Clock = std::chrono::steady_clock;

// The windows' bound on a plug-in for these closes.
constexpr std::chrono::seconds kLimit{2};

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

// The seconds the log line that names `plugin` gives its call; -1 when no
// line does.
long long secondsLogged(LogCapture& log, const std::string& plugin)
{
    const std::regex line(std::regex_replace(plugin, std::regex(R"([.()])"), R"(\$&)") +
                          R"( does not answer: it has been in its process call for (\d+) s\. .*)");
    for (const std::string& text : log.lines()) {
        std::smatch match;
        if (std::regex_match(text, match, line))
            return std::stoll(match[1]);
    }
    return -1;
}

std::string allOf(LogCapture& log)
{
    std::string all;
    for (const std::string& line : log.lines())
        all += line + "\n";
    return all;
}

}  // namespace

TEST(HeldDrummerClose, TheCloseWaitsRepaintingUntilTheDrummerReturnsOrItsCallHasRunForTheLimit)
{
    Watchdog watchdog(150);
    CallLimit limit(kLimit);
    enum class Hold {
        BackInTheWait,     // let go while the close waits
        NotBack,           // held from just before the close
        PastTheLimit,      // held for a while past the limit before the close
        AfterTheLook,      // drummer 2 goes in as drummer 1 is unloaded
    };
    const struct {
        const char* name;
        Hold hold;
    } cases[] = {
        {"back while the close waits", Hold::BackInTheWait},
        {"not back within the limit", Hold::NotBack},
        {"held past the limit before the close", Hold::PastTheLimit},
        {"goes into its call after the close's look", Hold::AfterTheLook},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watchdog.at(c.name);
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
        ASSERT_EQ(loadTestDrummer(frame, "TestDrummer2.vst"), 1);
        testdrummer::TestDrummerControl& first =
            *testdrummer::testDrummerControl(running.engine->slots[0].load()->effect);
        testdrummer::TestDrummerControl& second =
            *testdrummer::testDrummerControl(running.engine->slots[1].load()->effect);
        // The drummer held: the first, or the second once the first is
        // being unloaded.
        testdrummer::TestDrummerControl& held = c.hold == Hold::AfterTheLook ? second : first;
        ASSERT_TRUE(PumpUntil([&] { return held.processCalls.load() > 4; }, std::chrono::seconds(20)));
        // The held call begins about now (the drummer looks at the flag
        // in its call).
        Clock::time_point heldSince = Clock::now();
        if (c.hold == Hold::AfterTheLook) {
            first.holdInClose = &second;
        } else {
            held.holdProcess = 1;
            ASSERT_TRUE(PumpUntil([&] { return held.heldInProcess.load() == 1; }, std::chrono::seconds(20)));
        }
        if (c.hold == Hold::PastTheLimit) {
            ASSERT_TRUE(PumpUntil(
                [&] { return running.engine->pluginCalls.overdue(kLimit + std::chrono::seconds(2)) == 0; },
                std::chrono::seconds(20)));
        }
        running.engine->setTimeSigNumerator(7);

        // Paints that come while the close runs come from its wait.
        bool closing = false;
        int paints = 0;
        frame.Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
            if (closing) {
                ++paints;
                if (c.hold == Hold::BackInTheWait)
                    held.holdProcess = 0;
            }
            event.Skip();
        });
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        frame.Refresh();
        const Clock::time_point closeStart = Clock::now();
        {
            // Forced: no save question (a vetoable close asks it before
            // all this); and no box whatever the drummers do.
            FailOnDialog noBox;
            closing = true;
            frame.Close(true);
            closing = false;
        }
        EXPECT_EQ(Preferences().getInt("TimeSigNum"), 7);

        if (c.hold == Hold::BackInTheWait) {
            EXPECT_GT(paints, 0) << "no repaint while the close waited";
            EXPECT_EQ(Ends::count, 0);
            EXPECT_TRUE(PumpUntil([&] { return running.frame == nullptr; }, std::chrono::seconds(30)));
            EXPECT_TRUE(log.contains("Plug-ins unloaded"));
            EXPECT_EQ(first.closed.load(), 1);
            EXPECT_EQ(second.closed.load(), 1);
            continue;
        }
        ASSERT_EQ(Ends::count, 1) << allOf(log);
        EXPECT_EQ(Ends::status, 0);
        if (c.hold == Hold::AfterTheLook) {
            // The look found nothing; drummer 1 went, drummer 2 did not.
            EXPECT_TRUE(log.contains("MIDI terminated"));
            EXPECT_EQ(first.closed.load(), 1);
            EXPECT_EQ(second.closed.load(), 0);
            heldSince = closeStart;
        } else {
            if (c.hold == Hold::NotBack) {
                EXPECT_GT(paints, 0) << "no repaint while the close waited";
            }
            // Nothing was stopped or unloaded.
            EXPECT_FALSE(log.contains("MIDI terminated"));
            EXPECT_EQ(first.closed.load(), 0);
            EXPECT_EQ(second.closed.load(), 0);
        }
        // Never before the call has run for the limit; a close held by the
        // drummer would not end at all.
        EXPECT_GE(Ends::at - heldSince, kLimit - std::chrono::milliseconds(500));
        const std::string name = c.hold == Hold::AfterTheLook ? "Drummer 2 (TestDrummer2.vst)"
                                                             : "Drummer 1 (TestDrummer2.vst)";
        // How long the call has run when the close ends, not the limit.
        const long long seconds = secondsLogged(log, name);
        EXPECT_GE(seconds, std::chrono::duration_cast<std::chrono::seconds>(kLimit).count()) << allOf(log);
        EXPECT_LE(seconds, std::chrono::duration_cast<std::chrono::seconds>(Ends::at - heldSince).count() + 1)
            << allOf(log);
        if (c.hold == Hold::PastTheLimit) {
            EXPECT_GE(seconds, std::chrono::duration_cast<std::chrono::seconds>(kLimit).count() + 2) << allOf(log);
        }
        EXPECT_TRUE(theAudioHost && theAudioHost->isRunning());

        // The process would have ended there; here the drummer comes back
        // and the window closes as usual.
        held.holdProcess = 0;
        ASSERT_TRUE(PumpUntil([&] { return held.heldInProcess.load() == 0; }, std::chrono::seconds(20)));
        EXPECT_TRUE(running.close(true));
        EXPECT_EQ(second.closed.load(), 1);
    }
}
