// The commands that load drummers and set the companion's channel, on the
// test plug-ins.
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <wx/choicdlg.h>

#include "app/commands/NewDrummer.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/plugins/PluginTestFixture.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/PlkWindow.h"
#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"
#include "common/TestPlugins.h"

using namespace dialogtest;

namespace {

using DrummerCommandsTest = PluginWindowTest;

// Waits for the main window to reach its drummer windows (windowOf).
TEST_F(DrummerCommandsTest, NewDrummerAddsAndShowsIt)
{
    EXPECT_EQ(loadNewDrummer(*frame, pick(testBundle("KitBox.vst"))), 0);
    // The window slots are atomics and are read with load(); the new drummer's window must exist
    // and be shown right after the load.
    ASSERT_NE(frame->drumWindows[0].load(), nullptr);
    EXPECT_TRUE(frame->drumWindows[0].load()->IsShown());
    EXPECT_EQ(loadNewDrummer(*frame, pick(testBundle("Groovecell.vst"))), 1);
    EXPECT_EQ(frame->drummerCount, 2);
}

TEST_F(DrummerCommandsTest, NewDrummerWithEverySlotTakenClosesTheInstance)
{
    // All twelve slots are filled in order, and each load must land in the next free slot, from 0
    // through 11.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(loadAndAdd(testBundle("Groovecell.vst")), i);
    // A copy of its own, so that its instance counts are this drummer's alone.
    testplugins::TemporaryFolder folder;
    const wxString path = pick(copyInto("Groovecell.vst", folder, "Groovecell.vst"));
    int slot = 0;
    // The result is assigned inside the dialog expectation. It starts at 0, so a -1 afterwards can
    // only have come from loadNewDrummer.
    wxTEST_DIALOG(slot = loadNewDrummer(*frame, path),
                  ExpectMessage("All 12 drummer slots are in use.", "Drummer Error"));
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(frame->drummerCount, 12);
    // The copied path is loaded by no other slot, so these counts belong to the refused drummer
    // alone.
    EXPECT_EQ(testplugins::instancesOf(path.utf8_string()).counts(), std::make_pair(1, 1));
}

// A drummer the engine refuses (more outputs than a slot takes) with every
// slot free: its own box, and no word of full slots.
TEST_F(DrummerCommandsTest, NewDrummerRefusedByTheEngineSaysOnlyWhy)
{
    testplugins::TemporaryFolder folder;
    const wxString path = pick(copyInto("TestDrummer129.vst", folder, "TestDrummer129.vst"));
    int slot = 0;
    // Any message box beyond the one expected below fails the test, so the full-slots message
    // cannot also appear.
    NoDialogExpected noSecondBox;
    wxTEST_DIALOG(slot = loadNewDrummer(*frame, path),
                  ExpectMessage(("Failed to create drummer instance of " + path + ".").utf8_string(),
                                "Drummer Error"));
    EXPECT_EQ(slot, -1);
    // A drummer the engine refuses takes no slot, so the count stays at zero.
    EXPECT_EQ(frame->drummerCount, 0);
    EXPECT_EQ(testplugins::instancesOf(path.utf8_string()).counts(), std::make_pair(1, 1));
}

TEST_F(DrummerCommandsTest, PlinkerChannelOnlyWithTheCompanion)
{
    wxCommandEvent command;
    {
        // With no companion loaded, the command must return without showing any dialog.
        NoDialogExpected none;
        frame->OnPlinkerChannel(command);
    }

    testplugins::TemporaryFolder folder;
    // KitBox is copied under the companion's file name, so that startPLinker finds it in the
    // folder set as the first search path.
    copyInto("KitBox.vst", folder, "Plinker.vst");
    frame->preferences = std::make_unique<Preferences>();
    vstSearchPaths[0] = wxString::FromUTF8(folder.path());
    frame->startPLinker();
    ASSERT_NE(frame->plkWindow, nullptr);
    // Row 0 of the list is Omni and rows 1-16 are channels 1-16, so channel 5 should appear as the
    // initial selection at row 5.
    frame->plkWindow->setMidiChannel(5);

    wxTEST_DIALOG(frame->OnPlinkerChannel(command),
                  ExpectDialog<wxSingleChoiceDialog>([](wxSingleChoiceDialog* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), "Plinker Channel");
                      std::vector<std::string> expected = {"Omni"};
                      for (int channel = 1; channel <= 16; ++channel)
                          expected.push_back(std::to_string(channel));
                      EXPECT_EQ(ListRows(dialog), expected);
                      EXPECT_EQ(dialog->GetSelection(), 5);
                      // Choosing row 0 (Omni) with OK should read back as MIDI channel 0.
                      dialog->SetSelection(0);
                      return wxID_OK;
                  }));
    EXPECT_EQ(frame->plkWindow->getMidiChannel(), 0);

    wxTEST_DIALOG(frame->OnPlinkerChannel(command),
                  ExpectDialog<wxSingleChoiceDialog>([](wxSingleChoiceDialog* dialog) {
                      EXPECT_EQ(dialog->GetSelection(), 0);
                      // Row 16 is picked but the dialog is cancelled, so the channel must stay at
                      // 0.
                      dialog->SetSelection(16);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(frame->plkWindow->getMidiChannel(), 0);
}

}  // namespace
