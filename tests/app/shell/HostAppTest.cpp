// The application object: a request to open a document at each stage of
// start-up, and the guards that end the program when an exception leaves
// an event handler. Each test runs the real OnInit (engine, main window,
// start-up timer) on a HostApp beside the test runner's own.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/shell/HostApp.h"
#include "app/shell/HostFrame.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include <stdexcept>
#include <string>

namespace {

// The save question of a project opened over loaded drummers.
class ExpectSaveQuestion : public wxExpectModalBase<wxMessageDialog, ExpectSaveQuestion> {
public:
    explicit ExpectSaveQuestion(int answer) : answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage().utf8_string(), "Save current project first?");
        return answer;
    }

private:
    int answer;
};

// What the library does after the event loop: the window closed with force
// when still there (normally by the close box), then the application's exit.
void finish(SideApp& app) {
    if (app->frame) {
        app->frame->Close(true);
        EXPECT_TRUE(PumpUntil([&] { return app->frame == nullptr; }));
    }
    EXPECT_EQ(app->OnExit(), 0);
}

bool startupStepDone(SideApp& app) {
    return PumpUntil([&] { return app->startupTimer == nullptr; });
}

class DocumentOpen : public ::testing::Test {
protected:
    void SetUp() override {
        path = home.path() + "/song.tdp";
        writeEmptyProject(path, 7);
    }

    int numerator(SideApp& app) const { return app->host->getTimeSigNumerator(); }

    TempHome home;
    std::string path;
};

}  // namespace

TEST_F(DocumentOpen, BeforeTheWindowExistsTheStartupStepOpensIt) {
    SideApp app;
    DialogRecorder dialogs;
    app->MacOpenFile(wxString::FromUTF8(path));
    EXPECT_EQ(app->projectPath.utf8_string(), path);

    ASSERT_TRUE(app.init());
    ASSERT_NE(app->frame, nullptr);
    // The stored preferences hold the project's numerator too.
    app->host->setTimeSigNumerator(4);
    EXPECT_TRUE(app->frame->projectPath.empty());
    ASSERT_TRUE(startupStepDone(app));
    EXPECT_EQ(app->frame->projectPath.utf8_string(), path);
    EXPECT_EQ(numerator(app), 7);
    EXPECT_TRUE(dialogs.shown().empty());
    finish(app);
}

TEST_F(DocumentOpen, BeforeTheStartupStepItOpensAtOnceAndTheStepDoesNothing) {
    SideApp app;
    DialogRecorder dialogs;
    ASSERT_TRUE(app.init());
    app->host->setTimeSigNumerator(4);

    app->MacOpenFile(wxString::FromUTF8(path));
    EXPECT_FALSE(app->showStartupChooser);
    EXPECT_EQ(app->frame->projectPath.utf8_string(), path);
    EXPECT_EQ(numerator(app), 7);

    // Neither the chooser nor a second reading of the project.
    app->host->setTimeSigNumerator(5);
    ASSERT_TRUE(startupStepDone(app));
    EXPECT_EQ(numerator(app), 5);
    EXPECT_TRUE(dialogs.shown().empty());
    finish(app);
}

TEST_F(DocumentOpen, LaterItOpensThroughTheSaveQuestion) {
    SideApp app;
    ASSERT_TRUE(app.init());
    {
        // The chooser, once it is shown, is cancelled here.
        DialogRecorder dialogs;
        ASSERT_TRUE(startupStepDone(app));
    }
    app->host->setTimeSigNumerator(4);
    app->frame->drummerCount = 1;

    // Cancel: the request is remembered, the project is not read.
    const std::string other = home.path() + "/other.tdp";
    wxTEST_DIALOG(app->MacOpenFile(wxString::FromUTF8(other)), ExpectSaveQuestion(wxID_CANCEL));
    EXPECT_EQ(app->projectPath.utf8_string(), other);
    EXPECT_TRUE(app->frame->projectPath.empty());
    EXPECT_EQ(numerator(app), 4);

    wxTEST_DIALOG(app->MacOpenFile(wxString::FromUTF8(path)), ExpectSaveQuestion(wxID_NO));
    EXPECT_EQ(app->frame->projectPath.utf8_string(), path);
    EXPECT_EQ(numerator(app), 7);
    finish(app);
}

TEST_F(DocumentOpen, WhileTheChooserIsUpItEndsAsCancelledAndTheProjectOpens) {
    SideApp app;
    LogCapture log;
    ASSERT_TRUE(app.init());
    app->host->setTimeSigNumerator(4);

    bool chooserShown = false;
    bool chooserUpAtRequest = false;
    wxTimer rescue;
    bool rescued = false;
    DialogRecorder dialogs([&](wxDialog* dialog) {
        if (!dynamic_cast<DrummerChoiceDialog*>(dialog))
            return false;
        chooserShown = true;
        // The request arrives while the chooser's modal loop runs.
        app->CallAfter([&] {
            chooserUpAtRequest = app->frame && app->frame->chooser != nullptr;
            app->MacOpenFile(wxString::FromUTF8(path));
        });
        // A chooser that the request did not end would hang the run.
        rescue.Bind(wxEVT_TIMER, [dialog, &rescued](wxTimerEvent&) {
            if (dialog->IsModal()) {
                rescued = true;
                dialog->EndModal(wxID_CANCEL);
            }
        });
        rescue.StartOnce(3000);
        return true;
    });
    ASSERT_TRUE(startupStepDone(app));
    rescue.Stop();
    if (!chooserShown)
        finish(app);
    ASSERT_TRUE(chooserShown) << "the main window showed no start-up chooser";
    EXPECT_TRUE(chooserUpAtRequest);
    EXPECT_FALSE(rescued) << "the request did not end the chooser";
    EXPECT_TRUE(log.has(wxLOG_Error, "Dialog is up")) << log.all();
    EXPECT_EQ(app->frame->chooser, nullptr);
    EXPECT_EQ(app->frame->projectPath.utf8_string(), path);
    EXPECT_EQ(numerator(app), 7);
    EXPECT_EQ(app->frame->drummerCount, 0);
    finish(app);
}

// ---- Exceptions out of the event loop ----

namespace {

// How a handler that throws is reached inside the loop.
enum class Source { Timer, PostedCall };

struct ThrowCase {
    const char* name;
    Source source;
    bool standard;
    const char* logged;
};

const ThrowCase kThrowCases[] = {
    {"standard exception from a timer", Source::Timer, true,
     "Unhandled exception: kit fell over, terminating."},
    {"standard exception from a posted call", Source::PostedCall, true,
     "Unhandled exception: kit fell over, terminating."},
    {"other exception from a timer", Source::Timer, false, "Unhandled exception, terminating."},
    {"other exception from a posted call", Source::PostedCall, false,
     "Unhandled exception, terminating."},
};

[[noreturn]] void throwFor(const ThrowCase& c) {
    if (c.standard)
        throw std::runtime_error("kit fell over");
    throw 42;
}

}  // namespace

TEST(UnhandledException, LoggedAndTheWindowClosedWithForceBeforeTheExit) {
    for (const ThrowCase& c : kThrowCases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        SideApp app;
        ASSERT_TRUE(app.init());
        LogCapture log;
        // Cancels the chooser, and shows that the forced close asks nothing
        // although a drummer is counted.
        DialogRecorder dialogs;
        ASSERT_TRUE(startupStepDone(app));
        // What the start-up step showed (the chooser, the folder questions).
        const size_t startupDialogs = dialogs.shown().size();
        app->frame->drummerCount = 1;
        tandorhost* engine = app->host;
        engine->setMetronomeOn(true);

        wxTimer thrower;
        if (c.source == Source::Timer) {
            thrower.Bind(wxEVT_TIMER, [&c](wxTimerEvent&) { throwFor(c); });
            thrower.StartOnce(20);
        } else {
            app->frame->CallAfter([&c] { throwFor(c); });
        }

        int result = 0;
        try {
            result = app->OnRun();
        } catch (...) {
            // The library's own guard would run OnExit (engine deleted, log
            // closed) before OnUnhandledException closes the window.
            ADD_FAILURE() << "the exception left OnRun";
            app->OnUnhandledException();
            result = -1;
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(log.has(wxLOG_Error, c.logged)) << log.all();
        // The stop sequence ran while the engine still existed.
        EXPECT_EQ(app->host, engine);
        EXPECT_EQ(theAudioHost, nullptr);
        EXPECT_FALSE(engine->isMetronomeOn());
        EXPECT_EQ(dialogs.shown().size(), startupDialogs);
        finish(app);
    }
}
