// The companion: found in the plug-in folders, shown in its window with its
// editor, its channel and saved state, the messages when it cannot load.
#include "PluginTestFixture.h"
#include "XWindowProbe.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/EditorHost.h"
#include "app/plugins/PlkWindow.h"
#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"

#include <chrono>

using namespace std::chrono_literals;
using testdrummer::TestDrummerControl;

namespace {

// The exact text of the box shown when no companion bundle is found, shared by two tests.
const wxString kNotFound =
    "Cannot find Plinker. If you have it installed, please verify the path. Note that Plinker is a separate "
    "product. See the Quillfen web site for more details about Plinker.";

}  // namespace

class PlkWindowTest : public PluginWindowTest {
protected:
    // Gives the frame preferences, without which startPLinker searches no folder, as the last test
    // shows.
    void SetUp() override {
        PluginWindowTest::SetUp();
        frame->preferences = std::make_unique<Preferences>();
    }
    testplugins::TemporaryFolder a, b;
};

TEST_F(PlkWindowTest, CompanionLoadsIntoItsWindowWithItsEditor) {
    // The companion is only in b, at search entry 4, while entry 0 points at the empty a, so the
    // lookup has to go past earlier folders.
    copyInto("KitBox.vst", b, "Plinker.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    vstSearchPaths[4] = wxString::FromUTF8(b.path());
    frame->startPLinker();
    PlkWindow* window = frame->plkWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetTitle(), "Plinker");
    // The companion takes the engine's separate plkSlot, not one of the drummer slots.
    EXPECT_EQ(engine->plkSlot.load() != nullptr, true);
    TestDrummerControl* c = testdrummer::testDrummerControl(window->getEffect());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dispatches[0].opcode, effOpen);
    EXPECT_EQ(c->mainsOn.load(), 1);
    // The default 400 x 300 editor, inside the window's editor host.
    EXPECT_EQ(window->GetClientSize(), wxSize(400, 300));
    EXPECT_EQ(c->editorParent, window->getEditorHost()->nativeWindowId());
    const XWindowFacts editor = probeXWindow(c->editorWindow);
    EXPECT_EQ(editor.parent, c->editorParent);
    EXPECT_EQ(editor.width, 400);

    // Only effEditIdle, whatever the version.
    c->vstVersion = 2300;
    ASSERT_TRUE(PumpUntil([&] { return c->editIdleCalls.load() >= 3; }));
    EXPECT_EQ(c->idleCalls.load(), 0);

    const struct {
        int channel;
        std::uint16_t mask;
    } channels[] = {{0, 0xFFFF}, {1, 0x0001}, {16, 0x8000}, {17, 0xFFFF}};
    for (const auto& k : channels) {
        window->setMidiChannel(k.channel);
        EXPECT_EQ(engine->plkSlot.load()->channelMask.load(), k.mask) << k.channel;
        EXPECT_EQ(window->getMidiChannel(), k.channel);
    }

    const char state[] = "plinker pattern";
    // sizeof includes the NUL, so 16 bytes for the 15 characters.
    EXPECT_EQ(window->setChunk(state, sizeof state), 1);
    VstInt32 size = 0;
    EXPECT_EQ(window->getChunk(&size).size(), sizeof state);
    EXPECT_EQ(size, static_cast<VstInt32>(sizeof state));

    // Closed with its box it hides; asked for again, the same window shows.
    window->Close();
    EXPECT_FALSE(window->IsShown());
    const int made = c->dispatchCount.load();
    frame->startPLinker();
    EXPECT_EQ(frame->plkWindow, window);
    EXPECT_TRUE(window->IsShown());
    // The show after closing must not have opened the plug-in again.
    EXPECT_EQ(c->dispatches[made < 512 ? made - 1 : 0].opcode != effOpen, true);

    // closeAll also takes down the companion, clearing its window and slot, and ends with
    // effEditClose then effClose, the same order as for drummers.
    frame->closeAll();
    EXPECT_EQ(frame->plkWindow, nullptr);
    EXPECT_EQ(engine->plkSlot.load(), nullptr);
    const int n = c->dispatchCount.load();
    EXPECT_EQ(c->dispatches[n - 2].opcode, effEditClose);
    EXPECT_EQ(c->dispatches[n - 1].opcode, effClose);
}

TEST_F(PlkWindowTest, CompanionFailuresTellTheUser) {
    struct Case {
        const char* source;  // copied as Plinker.vst into folder a; null: none
        wxString text;
        int answer;
    };
    const Case cases[] = {
        {"TestDrummer32.vst",
         "Plinker cannot be loaded in tandor 64-bit as it is incompatible. Please update to the latest version "
         "of Plinker.",
         wxID_OK},
        {"TestDrummerNoEntry.vst", "Plinker main entry not found.", wxID_OK},
        {"TestDrummerNullEntry.vst", "Failed to create Plinker instance.", wxID_OK},
        {nullptr, kNotFound, wxID_CANCEL},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.utf8_string());
        // New folders for each case, so a bundle copied for one case is gone in the next.
        testplugins::TemporaryFolder folder, empty;
        if (k.source) {
            copyInto(k.source, folder, "Plinker.vst");
        }
        // A later folder without a companion does not hide the 32-bit one.
        vstSearchPaths[0] = wxString::FromUTF8(folder.path());
        vstSearchPaths[1] = wxString::FromUTF8(empty.path());
        // Each error box is answered with the case's button, and after every case no window or
        // slot is left.
        wxTEST_DIALOG(frame->startPLinker(), ExpectBox("Plinker Error", k.text, k.answer));
        EXPECT_EQ(frame->plkWindow, nullptr);
        EXPECT_EQ(engine->plkSlot.load(), nullptr);
    }
}

TEST_F(PlkWindowTest, WithoutPreferencesNoFolderIsSearched) {
    copyInto("KitBox.vst", a, "Plinker.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    // Preferences are removed after the folder is set, so the companion in a is not found.
    frame->preferences.reset();
    wxTEST_DIALOG(frame->startPLinker(), ExpectBox("Plinker Error", kNotFound, wxID_CANCEL));
    EXPECT_EQ(frame->plkWindow, nullptr);
}
