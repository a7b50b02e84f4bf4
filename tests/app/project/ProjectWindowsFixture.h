// The project tests against the running program: a main window made by
// init on a home folder of the test's own (JACK dummy server, Xvfb), the
// test plug-ins as the drummers and the companion, and the message boxes of
// an open checked by caption and text.
#pragma once

#include "app/GuiTestSupport.h"
#include "app/shell/HostFrame.h"
#include "common/TestPlugins.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <memory>
#include <string>

class DrumWindow;

class ProjectWindowsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A test bundle of the build by file name ("KitBox.vst").
    static std::string bundle(const std::string& name);
    // Loads and places a drummer as the New Drummer command does, without
    // showing it; its slot.
    int loadDrummer(const std::string& path);
    DrumWindow* drummer(int slot) const;
    // A file in the test's own folder.
    std::string file(const std::string& name) const { return folder.path() + "/" + name; }

    // Set by a test class that plays sound: its home names the JACK device
    // "system", reached on the run's JACK server. Otherwise nothing plays.
    bool playsSound = false;
    // Set by a test class that judges the sound sample by sample: before the
    // program starts, the run's JACK server is measured with nothing of the
    // program on it (xrunsAlone, in xruns a second).
    bool measuresMachineAlone = false;
    double xrunsAlone = 0.0;

    std::unique_ptr<testplugins::TemporaryFolder> home;
    std::unique_ptr<UseSoundServer> sound;
    testplugins::TemporaryFolder folder;
    std::unique_ptr<tandorhost> engine;
    HostFrame* frame = nullptr;

private:
    std::string savedHome[3];
    bool hadHome[3] = {};
};

// A message box expected with this caption and text, answered with OK.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(const std::string& caption, const std::string& text) : caption(caption), text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetCaption().utf8_string(), caption);
        EXPECT_EQ(dialog->GetMessage().utf8_string(), text);
        return wxID_OK;
    }

private:
    std::string caption;
    std::string text;
};

// While it exists, any modal dialog fails the test and is cancelled.
class NoDialogExpectedHere : public wxModalDialogHook {
public:
    NoDialogExpectedHere() { Register(); }
    ~NoDialogExpectedHere() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        ADD_FAILURE() << "unexpected dialog: " << dialog->GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
