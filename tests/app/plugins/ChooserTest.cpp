// The start-up chooser: what it finds in which order, what it says about
// 32-bit-only drummers, that it closes every instance it made, and how it
// ends.
#include "PluginTestFixture.h"

#include "app/GuiTestSupport.h"
#include "app/dialogs/PathDialog.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/shell/PluginFolders.h"
#include "platform/Bundle.h"

#include <wx/listbox.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Instances made and closed by the copy of the test drummer at `path`.
std::pair<int, int> instanceCounts(const std::string& path) {
    std::unique_ptr<Bundle> bundle = Bundle::open(path);
    if (!bundle || !bundle->loadExecutable()) {
        return {-1, -1};
    }
    auto counts = reinterpret_cast<testdrummer::InstanceCountsProc>(
        bundle->functionPointer(testdrummer::kInstanceCountsSymbol));
    int made = -1, closed = -1;
    if (counts) {
        counts(&made, &closed);
    }
    return {made, closed};
}

void pressKey(DrummerChoiceDialog& dialog, int key) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    dialog.OnKeyDown(event);
}

}  // namespace

class ChooserTest : public PluginWindowTest {
protected:
    testplugins::TemporaryFolder a, b, c, d;
};

TEST_F(ChooserTest, ListsEachKnownDrummerOnceFolderByFolder) {
    copyInto("KitBox.vst", a, "Groovecell.vst");
    copyInto("KitBox.vst", a, "KitBox.vst");
    copyInto("KitBox.vst", b, "KitBox.vst");
    copyInto("KitBox.vst", b, "Kitcraft.vst");
    copyInto("TestDrummer32.vst", c, "Brushset.vst");
    copyInto("KitBox.vst", d, "Brushset.vst");
    copyInto("KitBox.vst", d, "Plinker.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    vstSearchPaths[2] = wxString::FromUTF8(b.path()) + "/";
    vstSearchPaths[5] = wxString::FromUTF8(c.path());
    vstSearchPaths[7] = wxString::FromUTF8(d.path());

    DrummerChoiceDialog dialog(frame, true);
    wxListBox* list = dialog.getDrummerList();
    ASSERT_EQ(list->GetCount(), 3u);
    // The plug-ins' own product names (each copy names itself after its file).
    EXPECT_EQ(list->GetString(0), "KitBox");
    EXPECT_EQ(list->GetString(1), "Groovecell");
    EXPECT_EQ(list->GetString(2), "Kitcraft");
    const wxArrayString& paths = dialog.getDrummerPaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], vstSearchPaths[0] + "/KitBox.vst");
    EXPECT_EQ(paths[1], vstSearchPaths[0] + "/Groovecell.vst");
    EXPECT_EQ(paths[2], vstSearchPaths[2] + "Kitcraft.vst");
    // A 32-bit-only copy hides the loadable one in a later folder.
    EXPECT_EQ(dialog.get32BitOnlyText(), "Vellmark Brushset");
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_EQ(dialog.getSelectedPath(), paths[0]);
    list->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(dialog.getSelectedPath(), "");

    // Every instance it made, it closed once; nothing else was probed.
    for (const std::string& bundle : {a.path() + "/KitBox.vst", a.path() + "/Groovecell.vst",
                                      b.path() + "/Kitcraft.vst"}) {
        SCOPED_TRACE(bundle);
        EXPECT_EQ(instanceCounts(bundle), std::make_pair(1, 1));
    }
    EXPECT_EQ(instanceCounts(b.path() + "/KitBox.vst"), std::make_pair(0, 0));
    EXPECT_EQ(instanceCounts(d.path() + "/Brushset.vst"), std::make_pair(0, 0));
}

TEST_F(ChooserTest, OnlyThirtyTwoBitDrummersAskNothing) {
    copyInto("TestDrummer32.vst", a, "KitBox.vst");
    copyInto("TestDrummer32.vst", a, "Groovecell.vst");
    vstSearchPaths[1] = wxString::FromUTF8(a.path());
    NoDialogExpected noBox;
    DrummerChoiceDialog dialog(frame, false);
    EXPECT_TRUE(dialog.getDrummerList()->IsEmpty());
    EXPECT_EQ(dialog.get32BitOnlyText(), "Kitbox\nGroovecell");
    EXPECT_EQ(dialog.getSelectedPath(), "");
}

TEST_F(ChooserTest, NothingFoundAsksForFolders) {
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    copyInto("TestDrummerNoEntry.vst", a, "KitBox.vst");
    copyInto("TestDrummerNullEntry.vst", a, "Groovecell.vst");
    wxTEST_DIALOG(
        {
            DrummerChoiceDialog dialog(frame, true);
            EXPECT_TRUE(dialog.getDrummerList()->IsEmpty());
            EXPECT_EQ(dialog.get32BitOnlyText(), "");
        },
        ExpectBox("Drummer Error", "Couldn't find any drummers. Please select a path."),
        wxExpectDismissableModal<PathDialog>(wxID_CANCEL));
}

TEST_F(ChooserTest, KeysAndButtonsEndTheDialog) {
    copyInto("KitBox.vst", a, "KitBox.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    {
        DrummerChoiceDialog dialog(frame, true);
        dialog.CallAfter([&] { pressKey(dialog, WXK_RETURN); });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_FALSE(dialog.isOpenProjectRequested());
        EXPECT_EQ(dialog.getSelectedPath(), vstSearchPaths[0] + "/KitBox.vst");
    }
    {
        DrummerChoiceDialog dialog(frame, true);
        dialog.CallAfter([&] { pressKey(dialog, WXK_ESCAPE); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_FALSE(dialog.isOpenProjectRequested());
    }
    {
        DrummerChoiceDialog dialog(frame, true);
        dialog.CallAfter([&] {
            wxCommandEvent click(wxEVT_BUTTON, wxID_OPEN);
            dialog.GetEventHandler()->ProcessEvent(click);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(dialog.isOpenProjectRequested());
    }
    {
        DrummerChoiceDialog dialog(frame, false);
        dialog.CallAfter([&] {
            wxCommandEvent doubleClick(wxEVT_LISTBOX_DCLICK, DrummerChoiceDialog::ID_DRUMMER_LIST);
            dialog.GetEventHandler()->ProcessEvent(doubleClick);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    }
}
