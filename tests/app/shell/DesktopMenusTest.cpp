// The main window's menus used from the other windows, under a window
// manager (openbox) as on a desktop: activation and the keyboard focus
// move between the windows as the user clicks.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/mixer/MixerWindow.h"
#include "app/plugins/XWindowProbe.h"
#include "app/shell/HostFrame.h"
#include "e2e/TestDesktop.h"
#include "platform/DesktopOpen.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

wxTextCtrl* findTextCtrl(wxWindow* window) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(window))
        return text;
    for (wxWindow* child : window->GetChildren())
        if (wxTextCtrl* text = findTextCtrl(child))
            return text;
    return nullptr;
}

// The running program on a desktop of the test's own display, with the
// mixer's tempo field clicked into: the mixer is the window the user is in.
class DesktopMenus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.started());
        running = std::make_unique<RunningFrame>();
        frame = running->frame;
        ASSERT_NE(frame->mixerWindow, nullptr);
        field = findTextCtrl(frame->mixerWindow);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return field->IsShownOnScreen(); }));
        // Once the window manager has framed and mapped the mixer it stays
        // where it is; its field's place is then read from the server.
        ASSERT_TRUE(PumpUntil([&] { return managed(frame->mixerWindow); }, std::chrono::seconds(20)));
        const wxPoint centre = field->GetScreenRect().GetPosition() + wxPoint(8, 6);
        desktop.run("xdotool mousemove --sync " + std::to_string(centre.x) + " " +
                    std::to_string(centre.y) + " click 1");
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == field; },
                              std::chrono::seconds(20)));
    }
    void TearDown() override { running.reset(); }

    // The user goes to the main window (as a click on its menu bar does).
    void activateMainWindow() {
        const unsigned long id = frameXWindow(frame->GetHandle());
        desktop.run("xdotool windowactivate --sync " + std::to_string(id));
        ASSERT_TRUE(PumpUntil([&] { return frame->IsActive(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != field; }, std::chrono::seconds(20)));
    }
    bool managed(wxWindow* window) { return desktop.managed(frameXWindow(window->GetHandle())); }
    void pick(int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(command);
    }

    TempHome home;
    TestDesktop desktop{std::getenv("DISPLAY")};
    std::unique_ptr<RunningFrame> running;
    HostFrame* frame = nullptr;
    wxTextCtrl* field = nullptr;
};

}  // namespace

TEST_F(DesktopMenus, EditMenuPickedInTheMainWindowActsOnTheFieldLastFocused) {
    field->ChangeValue("123");
    activateMainWindow();
    ASSERT_NE(wxWindow::FindFocus(), field);

    pick(wxID_SELECTALL);
    long from = 0, to = 0;
    field->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 3);
    pick(wxID_COPY);
    pick(wxID_DELETE);
    EXPECT_EQ(field->GetValue(), "");
    pick(wxID_PASTE);
    EXPECT_TRUE(PumpUntil([&] { return field->GetValue() == "123"; }));

    // Delete with nothing selected takes the character after the cursor.
    field->SetInsertionPoint(1);
    pick(wxID_DELETE);
    EXPECT_EQ(field->GetValue(), "13");
}

TEST_F(DesktopMenus, ToolkitShortcutsWorkFromAnotherWindow) {
    // Exit (Ctrl+Q) is watched ahead of the main window's own handler so
    // that the program stays up.
    bool exitPicked = false;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { exitPicked = true; }, wxID_EXIT);
    desktop.run("xdotool key --clearmodifiers ctrl+q");
    EXPECT_TRUE(PumpUntil([&] { return exitPicked; }, std::chrono::seconds(20)));

    // F1: the manual, through the desktop's opener.
    const fs::path dir = fs::path(home.path()) / "opener";
    fs::create_directories(dir);
    const fs::path script = dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << (dir / "args").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    platform::SetDesktopOpenerForTests(script.c_str());
    desktop.run("xdotool key --clearmodifiers F1");
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(dir / "args"); }, std::chrono::seconds(20)));
    platform::SetDesktopOpenerForTests(nullptr);
}
