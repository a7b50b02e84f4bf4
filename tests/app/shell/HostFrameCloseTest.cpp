// The main window with a drummer loaded: the exit question and what Cancel
// keeps, the forced close that asks nothing, and editor size requests
// arriving from a plug-in's own thread.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/PluginBundle.h"
#include "app/shell/HostFrame.h"
#include "app/shell/Preferences.h"
#include "common/TestPlugins.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ExpectExitQuestion : public wxExpectModalBase<wxMessageDialog, ExpectExitQuestion> {
public:
    explicit ExpectExitQuestion(int answer) : answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetCaption().utf8_string(), "Exit Quillfen tandor");
        EXPECT_EQ(dialog->GetMessage().utf8_string(), "Save before exit?");
        return answer;
    }

private:
    int answer;
};

}  // namespace

TEST(MainWindowClose, CancelAtTheExitQuestionKeepsTheProgramAndItsMetronome) {
    TempHome home;
    RunningFrame running;
    ASSERT_GE(loadTestDrummer(*running.frame), 0);

    for (bool metronome : {true, false}) {
        SCOPED_TRACE(metronome ? "metronome on" : "metronome off");
        running.engine->setMetronomeOn(metronome);
        wxTEST_DIALOG(running.frame->Close(false), ExpectExitQuestion(wxID_CANCEL));
        PumpEvents(20ms);
        ASSERT_NE(running.frame, nullptr);
        EXPECT_EQ(running.engine->isMetronomeOn(), metronome);
        EXPECT_EQ(running.frame->host, running.engine.get());
        EXPECT_NE(theAudioHost, nullptr);
        EXPECT_EQ(running.frame->drummerCount, 1);
    }

    running.engine->setMetronomeOn(true);
    wxTEST_DIALOG(running.frame->Close(false), ExpectExitQuestion(wxID_NO));
    EXPECT_TRUE(PumpUntil([&] { return running.frame == nullptr; }));
    EXPECT_FALSE(running.engine->isMetronomeOn());
    EXPECT_EQ(theAudioHost, nullptr);
}

TEST(MainWindowClose, AForcedCloseOrOneWithoutDrummersAsksNothing) {
    for (bool withDrummer : {true, false}) {
        SCOPED_TRACE(withDrummer ? "forced, with a drummer" : "vetoable, no drummer");
        TempHome home;
        RunningFrame running;
        if (withDrummer) {
            ASSERT_GE(loadTestDrummer(*running.frame), 0);
        }
        running.engine->setMetronomeOn(true);
        DialogRecorder dialogs;
        EXPECT_TRUE(running.close(withDrummer));
        EXPECT_TRUE(dialogs.shown().empty());
        EXPECT_FALSE(running.engine->isMetronomeOn());
        EXPECT_EQ(theAudioHost, nullptr);
        // The preferences were written on the way out.
        EXPECT_FALSE(Preferences().getString("BufferSize").empty());
    }
}

TEST(SizeWindow, APluginThreadOnlyPostsAndNeverWaitsForTheGuiThread) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    const int slot = loadTestDrummer(frame);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));

    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread plugin([&] {
        frame.sizeWindow(slot);
        // Slots out of range post nothing that could touch a window.
        frame.sizeWindow(-1);
        frame.sizeWindow(HostFrame::kDrumSlots);
        returned.set_value();
    });
    // The GUI thread does not run its loop meanwhile: a call that waited for
    // it would not come back.
    const bool returnedAtOnce = done.wait_for(2s) == std::future_status::ready;
    if (!returnedAtOnce)
        PumpUntil([&] { return done.wait_for(0s) == std::future_status::ready; });
    plugin.join();
    EXPECT_TRUE(returnedAtOnce);

    // The fitting waits for the GUI thread's next round.
    EXPECT_TRUE(wxTheApp->HasPendingEvents());
    EXPECT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
    ASSERT_NE(running.frame, nullptr);
}
