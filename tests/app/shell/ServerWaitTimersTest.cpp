// The timers that start a command, fired inside a wait on the audio server
// (GTK fires timers in the yield that repaints the windows meanwhile): the
// start-up step and the mixer's pending drummer removal each run only once
// the wait is over, so neither shows a dialog nor unloads a drummer under
// the call that waits.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/mixer/MixerWindow.h"
#include "app/shell/HostApp.h"
#include "app/shell/HostFrame.h"
#include "engine/audio/BoundedCall.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// A wait on a server that answers only once `over` holds: long enough for
// the timers to tick inside it. True when it ended so.
bool waitOnTheServerUntil(const std::function<bool()>& over)
{
    // The windows repaint through the running event loop, as in the program.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    return BoundedCall::waitUntil(over, 30s);
}

// Counts the timer events that reach `handler` inside a wait and lets each
// go on to the handler's own.
class TicksInside {
public:
    explicit TicksInside(wxEvtHandler& handler)
    {
        handler.Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
            if (waiting)
                ++ticks;
            event.Skip();
        });
    }
    bool waiting = false;
    int ticks = 0;
};

}  // namespace

TEST(WaitOnTheServer, TheStartupStepComesOnlyAfterTheWait)
{
    TempHome home;
    SideApp app;
    ASSERT_TRUE(app.init());
    DialogRecorder dialogs;
    TicksInside inside(*app);
    // The start-up timer is due at once.
    inside.waiting = true;
    EXPECT_TRUE(waitOnTheServerUntil([&] { return inside.ticks >= 2 || !app->showStartupChooser; }));
    inside.waiting = false;
    EXPECT_GE(inside.ticks, 2);
    EXPECT_TRUE(app->showStartupChooser) << "the start-up step ran inside the wait";
    EXPECT_TRUE(dialogs.shown().empty());

    // After it, the step shows the start-up chooser (cancelled here).
    EXPECT_TRUE(PumpUntil([&] { return app->startupTimer == nullptr; }));
    EXPECT_FALSE(app->showStartupChooser);
    EXPECT_FALSE(dialogs.shown().empty());
    if (app->frame) {
        app->frame->Close(true);
        EXPECT_TRUE(PumpUntil([&] { return app->frame == nullptr; }));
    }
    EXPECT_EQ(app->OnExit(), 0);
}

TEST(WaitOnTheServer, ADrummerRemovalThatTheMixerHasPendingComesOnlyAfterTheWait)
{
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    const int slot = loadTestDrummer(frame);
    ASSERT_GE(slot, 0);
    const auto loaded = [&] { return running.engine->slots[slot].load() != nullptr; };
    ASSERT_TRUE(loaded());
    TicksInside inside(*frame.mixerWindow);
    // Deleted from its strip: the mixer removes it on its next tick.
    frame.mixerWindow->requestDelete(slot);
    inside.waiting = true;
    EXPECT_TRUE(waitOnTheServerUntil([&] { return inside.ticks >= 2 || !loaded(); }));
    inside.waiting = false;
    EXPECT_GE(inside.ticks, 2);
    EXPECT_TRUE(loaded()) << "the drummer was removed inside the wait";

    EXPECT_TRUE(PumpUntil([&] { return !loaded() && frame.drummerCount == 0; }));
    EXPECT_TRUE(running.close(false));
}
