// The menu bar, the Controller items, and which keys reach the main window.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/shell/ChildFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/HostApp.h"
#include "app/shell/HostFrame.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace {

// A ChildFrame that differs only in the flag it passes to setTakesKeysForMain when built; the
// MainKeys cases show that true makes isKeyForMain claim its keys for the main window, and false
// does not.
class KeyFrame : public ChildFrame {
public:
    KeyFrame(wxWindow* parent, bool takesKeys) : ChildFrame(parent, wxID_ANY, "child") {
        setTakesKeysForMain(takesKeys);
    }
};

// Sets m_keyCode directly and makes the window the event object; isKeyForMain decides by that
// object, so the same 'A' gives a different answer for each window in the cases below.
wxKeyEvent keyFrom(wxWindow* window, int code) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetEventObject(window);
    return event;
}

}  // namespace

TEST(MainMenus, MenusLabelsAndAccelerators) {
    TempHome home;
    RunningFrame running;
    wxMenuBar* bar = running.frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const char* titles[] = {"&File", "&Edit", "&View", "&Options", "&Help"};
    // Checking the count first keeps the indexes 0 to 4 used with GetMenuLabel valid.
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
    // Labels include the tab and the accelerator text, so a changed shortcut fails the compare;
    // Reset Device and the two bare items carry none.
    const std::pair<int, const char*> items[] = {
        {wxID_NEW, "&New...\tCtrl+N"},
        {wxID_SAVEAS, "Save &As...\tCtrl+Shift+S"},
        {ID_NEW_DRUMMER, "New &Drummer...\tCtrl+Shift+N"},
        {wxID_PASTE, "Paste\tCtrl+V"},
        {ID_TOGGLE_METRONOME, "Toggle Me&tronome\tCtrl+T"},
        {ID_RESET_DEVICE, "&Reset Device"},
        {ID_CONTROLLER_FLIP, "Flip Setup"},
        {ID_MODES_HELP, "About 32-bit and 64-bit Modes"},
    };
    for (const auto& [id, label] : items) {
        SCOPED_TRACE(label);
        wxMenuItem* item = bar->FindItem(id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemLabel(), label);
    }
    EXPECT_EQ(bar->GetHelpString(ID_SET_PATHS), "Set Global Preferences");
    EXPECT_FALSE(bar->IsEnabled(ID_PLINKER_CHANNEL));
    EXPECT_TRUE(bar->IsChecked(ID_CONTROLLER_DEFAULT));
}

// The main window must not cover the windows the user works in whenever
// its menus are used: it is the menu bar over a strip of the background.
TEST(MainMenus, MainWindowIsItsMenuBarOverAStripOfTheBackground) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    ASSERT_TRUE(PumpUntil([&] { return frame.IsShownOnScreen(); }));
    // Waiting a while after the first showing gives the window time to reach its final size before
    // it is measured.
    PumpEvents(std::chrono::milliseconds(200));
    const wxSize client = frame.GetClientSize();
    EXPECT_EQ(client.y, HostFrame::kBackgroundStrip);
    EXPECT_GT(frame.menuBarWidth(), 100);
    EXPECT_EQ(client.x, frame.menuBarWidth());
    wxWindow* background = frame.FindWindow("background");
    ASSERT_NE(background, nullptr);
    // The background child fills the whole client area, width and height both.
    EXPECT_EQ(background->GetSize(), client);
}

TEST(MainMenus, ControllerItemsActAsOneGroupAndFlagsToggle) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    wxMenuBar* bar = frame.GetMenuBar();
    // One digit per id from DEFAULT to EDRUMS inclusive; "001" has three digits, so the range
    // holds three ids and only the last is checked.
    auto checked = [&] {
        std::string text;
        for (int id = ID_CONTROLLER_DEFAULT; id <= ID_CONTROLLER_EDRUMS; ++id)
            text += bar->IsChecked(id) ? '1' : '0';
        return text;
    };
    frame.setController(ID_CONTROLLER_EDRUMS);
    EXPECT_EQ(checked(), "001");
    EXPECT_EQ(running.engine->hiHatPreset.load(), ID_CONTROLLER_EDRUMS);
    frame.setController(ID_CONTROLLER_DEFAULT);
    // A second pick of the item already checked leaves it checked rather than clearing the group.
    frame.setController(ID_CONTROLLER_DEFAULT);
    EXPECT_EQ(checked(), "100");
    // The preset is not simply the id: EDRUMS stores its own id, but DEFAULT stores 100.
    EXPECT_EQ(running.engine->hiHatPreset.load(), 100);

    // A pick of a check item flips its mark before the command arrives.
    for (int expected : {1, 0}) {
        // The test sets the mark itself, as a real pick would, and setController then reads it, so
        // ccOffset follows the mark: 1, then 0.
        bar->Check(ID_CONTROLLER_CC_OFFSET, expected == 1);
        frame.setController(ID_CONTROLLER_CC_OFFSET);
        EXPECT_EQ(running.engine->ccOffset.load(), expected);
    }
}

TEST(MainMenus, ShortcutsOfAChildReachTheMainWindow) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    auto* child = new KeyFrame(&frame, true);
    // A child made after the menus carries their accelerators.
    wxAcceleratorTable* table = child->GetAcceleratorTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsOk());
    // Sent to the child's own handler, the command still reaches the main window, which is seen in
    // its Modwheel item becoming checked.
    wxCommandEvent command(wxEVT_MENU, ID_CONTROLLER_MODWHEEL);
    child->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(frame.GetMenuBar()->IsChecked(ID_CONTROLLER_MODWHEEL));
    child->Destroy();
    // Top-level windows are deleted only when the loop idles, so a short pump finishes the
    // deletion before the test ends.
    PumpEvents(std::chrono::milliseconds(10));
}

TEST(MainKeys, OnlyDrummerAndMixerKeysAreTheMainWindows) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    auto* taking = new KeyFrame(&frame, true);
    auto* text = new wxTextCtrl(taking, wxID_ANY);
    auto* toolbarLike = new KeyFrame(&frame, false);
    auto* dialog = new wxDialog(&frame, wxID_ANY, "dialog");
    auto* dialogText = new wxTextCtrl(dialog, wxID_ANY);
    // A text control inside a claiming child counts as that child; a dialog, its controls and the
    // main window itself are not claimed.
    const std::pair<wxWindow*, bool> cases[] = {
        {taking, true}, {text, true}, {toolbarLike, false},
        {dialog, false}, {dialogText, false}, {&frame, false}};
    for (const auto& [window, expected] : cases) {
        SCOPED_TRACE(window->GetClassInfo()->GetClassName());
        EXPECT_EQ(HostApp::isKeyForMain(keyFrom(window, 'A')), expected);
    }
    // The two text controls are destroyed together with their parents.
    dialog->Destroy();
    taking->Destroy();
    toolbarLike->Destroy();
    PumpEvents(std::chrono::milliseconds(10));
}

TEST(MainKeys, ActiveChildFollowsActivationAndKeysWithoutADrummerPassOn) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    auto* child = new KeyFrame(&frame, true);
    wxActivateEvent activate(wxEVT_ACTIVATE, true);
    activate.SetEventObject(child);
    // Processing the activation event is what makes this child the frame's active child.
    child->GetEventHandler()->ProcessEvent(activate);
    EXPECT_EQ(frame.getActiveChild(), child);

    // Not a drummer window: the key goes on, the space bar stays armed.
    wxKeyEvent space = keyFrom(child, WXK_SPACE);
    frame.OnKeyDown(space);
    // The child is not a drummer window, so the key is skipped and passed on, and spaceArmed stays
    // as it was.
    EXPECT_TRUE(space.GetSkipped());
    EXPECT_TRUE(frame.spaceArmed);

    frame.spaceArmed = false;
    wxKeyEvent up(wxEVT_KEY_UP);
    // The key-up has no event object, yet it still re-arms the space bar and is skipped.
    frame.OnKeyUp(up);
    EXPECT_TRUE(frame.spaceArmed);
    EXPECT_TRUE(up.GetSkipped());

    child->Destroy();
    PumpEvents(std::chrono::milliseconds(10));
    // After the deletion runs, the frame no longer reports the destroyed child as active.
    EXPECT_EQ(frame.getActiveChild(), nullptr);
}
