// The window-test harness itself: frames show on the test's display, timers
// fire while the loop is pumped, and a wx assertion fails the test.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <wx/wx.h>
#include <wx/timer.h>

#include "app/GuiTestSupport.h"

TEST(GuiHarness, FramesShowAndTimersFire) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "harness");
    frame->Show();
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(10);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    timer.Stop();
    EXPECT_TRUE(frame->IsShown());
    frame->Destroy();
    PumpEvents(std::chrono::milliseconds(10));
}

TEST(GuiHarness, AssertionFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("deliberate"), "deliberate");
}
