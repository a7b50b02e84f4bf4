// The drummer window around a loaded test drummer: its size from the
// editor, the editor living inside it, the idle timer, the wheel and the
// MIDI input channel.
#include "PluginTestFixture.h"
#include "XWindowProbe.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/EditorHost.h"
#include "app/plugins/MidiChannelChoice.h"

#include <wx/choicdlg.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;
using testdrummer::TestDrummerControl;

namespace {

// The channel dialog: checks its caption and preselection, then picks
// `choose` (or cancels when it is negative).
class ExpectChannelDialog : public wxExpectModalBase<wxSingleChoiceDialog, ExpectChannelDialog> {
public:
    ExpectChannelDialog(const wxString& caption, int preselected, int choose)
        : caption(caption), preselected(preselected), choose(choose) {}

protected:
    // Runs in place of the modal loop, and the id it returns is what the window receives as the
    // dialog's result. wxID_CANCEL leaves the channel as it was, and wxID_OK makes the window read
    // the selection set here.
    int OnInvoked(wxSingleChoiceDialog* dialog) const override {
        EXPECT_EQ(dialog->GetTitle(), caption);
        EXPECT_EQ(dialog->GetSelection(), preselected);
        if (choose < 0) {
            return wxID_CANCEL;
        }
        // The list index equals the channel number: index 0 is Omni, and picking 5 ends as channel
        // 5.
        dialog->SetSelection(choose);
        return wxID_OK;
    }

private:
    wxString caption;
    int preselected;
    int choose;
};

}  // namespace

class DrumWindowTest : public PluginWindowTest {
protected:
    // Turns a negative slot from loadAndAdd into null, so callers can ASSERT_NE on the window
    // instead of indexing drumWindows with -1.
    DrumWindow* add(const std::string& bundle) {
        const int slot = loadAndAdd(testBundle(bundle));
        return slot < 0 ? nullptr : frame->drumWindows[slot].load();
    }
    // Reaches the test drummer's control block through the window's AEffect, where tests set the
    // editor rectangle and read the dispatch, idle and wheel counters.
    static TestDrummerControl* controlOf(DrumWindow* window) {
        return testdrummer::testDrummerControl(window->getEffect());
    }
};

TEST_F(DrumWindowTest, ClientSizeFollowsTheEditorRectangle) {
    // The 600 x 400 editor under a name of the large family (an unknown
    // name counts as one): the 34 px button strip is added.
    DrumWindow* large = add("TestDrummerEditor.vst");
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->hasOutputMixer());
    // The strip adds only to the height (400 + 34 = 434), and the width stays the editor's 600.
    EXPECT_EQ(large->GetClientSize(), wxSize(600, 400 + 34));
    // The mixer button is sized to the editor's width, so it spans the whole window.
    EXPECT_EQ(large->getMixerButton()->GetMinSize().GetWidth(), 600);

    // The same editor as the entry-level drummer: no strip.
    testplugins::TemporaryFolder folder;
    // The same binary copied under the name KitBox.vst, which the window treats as the entry-level
    // family.
    const int slot = loadAndAdd(copyInto("TestDrummerEditor.vst", folder, "KitBox.vst"));
    ASSERT_GE(slot, 0);
    DrumWindow* plain = frame->drumWindows[slot].load();
    EXPECT_FALSE(plain->hasOutputMixer());
    EXPECT_FALSE(plain->getMixerButton()->IsShown());
    EXPECT_EQ(plain->GetClientSize(), wxSize(600, 400));

    // A new rectangle from the plug-in; one without area changes nothing.
    TestDrummerControl* c = controlOf(plain);
    // ERect is top, left, bottom, right, so this is 520 - 20 = 500 wide and 260 - 10 = 250 high.
    c->editorRect = ERect{10, 20, 260, 520};
    plain->fitToEditor();
    EXPECT_EQ(plain->GetClientSize(), wxSize(500, 250));
    // Zero height (bottom 0 minus top 0), so the size stays 500 x 250.
    c->editorRect = ERect{0, 0, 0, 300};
    plain->fitToEditor();
    EXPECT_EQ(plain->GetClientSize(), wxSize(500, 250));
    // Right 200 minus left 300 gives a width of -100, so a negative side is refused like a zero
    // one.
    c->editorRect = ERect{0, 300, 100, 200};
    plain->fitToEditor();
    EXPECT_EQ(plain->GetClientSize(), wxSize(500, 250));
}

// A plug-in without an editor: its area shows the window's background and
// the button strip spans the window.
TEST_F(DrumWindowTest, WithoutAnEditorTheAreaIsPaintedAndTheStripSpansTheWindow) {
    DrumWindow* window = add("TestDrummerNoEditor.vst");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->hasOutputMixer());
    window->Move(30, 30);
    window->Show();
    EditorHost* area = window->getEditorHost();
    const wxSize client = window->GetClientSize();
    ASSERT_GT(client.x, 100);
    EXPECT_EQ(window->getMixerButton()->GetMinSize().GetWidth(), client.x);
    EXPECT_TRUE(window->getMixerButton()->IsShown());
    const wxColour background = window->GetBackgroundColour();
    // Packs the background colour as 0xRRGGBB, the form xPixelRgb returns; for example 192, 192,
    // 192 becomes 0xC0C0C0.
    const unsigned long expected = (static_cast<unsigned long>(background.Red()) << 16) |
                                   (static_cast<unsigned long>(background.Green()) << 8) | background.Blue();
    const unsigned long areaId = area->nativeWindowId();
    const wxSize areaSize = area->GetSize();
    // The area needs some height so that its centre lies clear of the plug-in's own 1 x 1 window.
    ASSERT_GT(areaSize.y, 10);
    // Away from the corner where the test drummer puts its 1 x 1 window.
    EXPECT_TRUE(PumpUntil([&] { return xPixelRgb(areaId, areaSize.x / 2, areaSize.y / 2) == expected; }, 5s))
        << std::hex << xPixelRgb(areaId, areaSize.x / 2, areaSize.y / 2) << " != " << expected;
}

// A drummer of the large family that declares no outputs has nothing to mix:
// no MIXER button, and no room kept for one.
TEST_F(DrumWindowTest, DrummerWithoutOutputsHasNoMixerButton) {
    DrumWindow* window = add("TestDrummer0.vst");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->getMixerButton()->IsShown());
    // 300 rather than 334, because without outputs no strip height is added.
    EXPECT_EQ(window->GetClientSize(), wxSize(400, 300));
}

TEST_F(DrumWindowTest, EditorIsAChildOfTheEditorHostWithTheRectangleSize) {
    DrumWindow* window = add("TestDrummerEditor.vst");
    ASSERT_NE(window, nullptr);
    TestDrummerControl* c = controlOf(window);
    // The editor was opened exactly once when the window was added, before any Show.
    ASSERT_EQ(c->editorOpen.load(), 1);
    const unsigned long hostId = window->getEditorHost()->nativeWindowId();
    ASSERT_NE(hostId, 0u);
    EXPECT_EQ(c->editorParent, hostId);
    const XWindowFacts editor = probeXWindow(c->editorWindow);
    ASSERT_TRUE(editor.exists);
    EXPECT_EQ(editor.parent, hostId);
    EXPECT_EQ(editor.width, 600);
    EXPECT_EQ(editor.height, 400);
    // Even before Show, the editor host already sits inside the frame's X window.
    EXPECT_TRUE(isXAncestor(frameXWindow(window->GetHandle()), hostId));
    window->Show();
    // Only after Show does the editor window itself become a descendant of the frame's X window;
    // mapping can lag, so up to 10 s is allowed.
    EXPECT_TRUE(PumpUntil([&] { return isXAncestor(frameXWindow(window->GetHandle()), c->editorWindow); },
                          std::chrono::seconds(10)));
}

TEST_F(DrumWindowTest, IdleCallsDependOnTheVersion) {
    DrumWindow* v2300 = add("TestDrummer2300.vst");
    DrumWindow* v2400 = add("TestDrummer2400.vst");
    ASSERT_NE(v2300, nullptr);
    ASSERT_NE(v2400, nullptr);
    // Version 2300 gets idle calls from the window and 2400 does not.
    EXPECT_TRUE(v2300->callsIdle());
    EXPECT_FALSE(v2400->callsIdle());
    // The 2400 drummer's edit-idle count serves as a clock: once it reaches 5 ticks, the 2300 one
    // must have had at least 3 of each kind.
    ASSERT_TRUE(PumpUntil([&] { return controlOf(v2400)->editIdleCalls.load() >= 5; }));
    EXPECT_GE(controlOf(v2300)->editIdleCalls.load(), 3);
    EXPECT_GE(controlOf(v2300)->idleCalls.load(), 3);
    EXPECT_EQ(controlOf(v2400)->idleCalls.load(), 0);
}

TEST_F(DrumWindowTest, WheelSendsOneStepPerEvent) {
    DrumWindow* window = add("KitBox.vst");
    ASSERT_NE(window, nullptr);
    TestDrummerControl* c = controlOf(window);
    const struct {
        int rotation;
        int calls;
        float step;
    } cases[] = {{120, 1, 1.0f}, {1, 1, 1.0f}, {-1, 1, -1.0f}, {-960, 1, -1.0f}, {0, 0, 0.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rotation);
        const int before = c->wheelCalls.load();
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = k.rotation;
        event.m_wheelDelta = 120;
        // ProcessEvent handles the event synchronously, so the counter can be read straight
        // afterwards.
        window->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(c->wheelCalls.load() - before, k.calls);
        // A zero rotation makes no call and leaves lastWheel from the previous case, so the step
        // is checked only when a call happened.
        if (k.calls) {
            EXPECT_EQ(c->lastWheel, k.step);
        }
    }
}

TEST_F(DrumWindowTest, RealWheelOverTheEditorReachesThePlugin) {
    // `command -v` exits non-zero when xdotool is missing, and the test then skips instead of
    // failing.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    DrumWindow* window = add("TestDrummerEditor.vst");
    ASSERT_NE(window, nullptr);
    window->Move(50, 50);
    window->Show();
    window->Raise();
    // Gives the window time to map and rise before the pointer is moved onto it.
    PumpEvents(300ms);
    // (300, 200) is the centre of the 600 x 400 editor, in the host's client coordinates.
    const wxPoint centre = window->getEditorHost()->ClientToScreen(wxPoint(300, 200));
    TestDrummerControl* c = controlOf(window);
    const std::string move = "xdotool mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y) +
                             " && xdotool click 5";
    ASSERT_EQ(std::system(move.c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return c->wheelCalls.load() >= 1; }, 3s));
    EXPECT_EQ(c->lastWheel, -1.0f);
}

TEST_F(DrumWindowTest, MidiChannelMaskTable) {
    const struct {
        int channel;
        std::uint16_t mask;
    } cases[] = {{0, 0xFFFF}, {1, 0x0001}, {2, 0x0002}, {10, 0x0200}, {16, 0x8000}, {17, 0xFFFF},
                 {20, 0xFFFF}, {-1, 0xFFFF}};
    DrumWindow* window = add("KitBox.vst");
    ASSERT_NE(window, nullptr);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.channel);
        EXPECT_EQ(midiChannelMask(k.channel), k.mask);
        window->setMidiChannel(k.channel);
        // The window writes the mask into its engine slot, which the test reads through the same
        // atomic.
        EXPECT_EQ(engine->slots[window->getSlot()].load()->channelMask.load(), k.mask);
        // The channel reads back as given, even 20 or -1, although the mask for those falls back
        // to all channels.
        EXPECT_EQ(window->getMidiChannel(), k.channel);
    }
}

TEST_F(DrumWindowTest, ChannelDialogPreselectsAndSets) {
    DrumWindow* window = add("KitBox.vst");
    ASSERT_NE(window, nullptr);
    auto* slot = engine->slots[window->getSlot()].load();
    // The same menu event is sent for each of the three dialogs.
    wxCommandEvent menu(wxEVT_MENU, DrumWindow::ID_MIDI_CHANNEL_MENU);
    // Omni preselected; choose 5.
    wxTEST_DIALOG(window->GetEventHandler()->ProcessEvent(menu), ExpectChannelDialog("MIDI IN Channel", 0, 5));
    EXPECT_EQ(window->getMidiChannel(), 5);
    // Channel 5 sets bit 4, 0x0010.
    EXPECT_EQ(slot->channelMask.load(), 0x0010);
    // Cancel keeps it.
    wxTEST_DIALOG(window->GetEventHandler()->ProcessEvent(menu), ExpectChannelDialog("MIDI IN Channel", 5, -1));
    EXPECT_EQ(window->getMidiChannel(), 5);
    EXPECT_EQ(slot->channelMask.load(), 0x0010);
    // A channel outside 1..16 preselects Omni.
    window->setMidiChannel(20);
    wxTEST_DIALOG(window->GetEventHandler()->ProcessEvent(menu), ExpectChannelDialog("MIDI IN Channel", 0, 0));
    EXPECT_EQ(window->getMidiChannel(), 0);
    EXPECT_EQ(slot->channelMask.load(), 0xFFFF);
}

TEST_F(DrumWindowTest, ChunkGoesThroughThePlugin) {
    DrumWindow* window = add("KitBox.vst");
    ASSERT_NE(window, nullptr);
    const char state[] = "saved drum state";
    // sizeof includes the terminating NUL, so 17 bytes are passed for the 16 characters.
    EXPECT_EQ(window->setChunk(state, sizeof state), 1);
    VstInt32 size = 0;
    const std::vector<unsigned char> chunk = window->getChunk(&size);
    EXPECT_EQ(size, static_cast<VstInt32>(sizeof state));
    ASSERT_EQ(chunk.size(), sizeof state);
    // Building the string stops at the stored NUL, which only matches because the NUL went into
    // the chunk.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data())), state);
}
