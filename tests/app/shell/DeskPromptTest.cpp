// Prompts over the program's windows on a desktop (openbox on the test's
// display): a prompt stays in front of whichever window of the program is
// clicked while it is up, and a plug-in's editor, a window GTK's modal state
// does not reach, takes no click meanwhile.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/EditorCovers.h"
#include "app/plugins/XWindowProbe.h"
#include "app/shell/HostFrame.h"
#include "common/TestPlugins.h"
#include "e2e/TestDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::chrono::seconds kWait(30);

int stackIndex(const std::vector<unsigned long>& stack, unsigned long window) {
    const auto at = std::find(stack.begin(), stack.end(), window);
    return at == stack.end() ? -1 : static_cast<int>(at - stack.begin());
}

}  // namespace

TEST(DeskPrompt, ADrummerClickedDuringTheExitPromptLeavesItOnTopAndTheEditorUnclicked) {
    TempHome home;
    TestDesktop desktop{std::getenv("DISPLAY")};
    ASSERT_TRUE(desktop.started());
    RunningFrame running;
    HostFrame* frame = running.frame;
    const wxString picked = wxString::FromUTF8(testplugins::bundlePath("TestDrummer0.vst"));
    frame->rememberUserPickedPlugin(picked);
    frame->loadChosenDrummer(picked);
    DrumWindow* drummer = frame->drumWindows[0].load();
    ASSERT_NE(drummer, nullptr);
    testdrummer::TestDrummerControl* control = testdrummer::testDrummerControl(drummer->getEffect());
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->editorOpen.load(), 1);
    control->countEditorClicks = 1;
    ASSERT_TRUE(PumpUntil([&] { return control->editorCounting.load() == 1; }, kWait));
    const unsigned long mainId = frameXWindow(frame->GetHandle());
    const unsigned long drummerId = frameXWindow(drummer->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return desktop.managed(mainId) && desktop.managed(drummerId); }, kWait));

    // The user is in the main window and picks Exit there: the prompt is the
    // main window's.
    desktop.run("xdotool windowactivate --sync " + std::to_string(mainId));
    ASSERT_TRUE(PumpUntil([&] { return frame->IsActive(); }, kWait));
    const wxPoint editor = drummer->ClientToScreen(wxPoint(drummer->GetClientSize().x / 2, 60));
    const std::string clickEditor =
        "xdotool mousemove " + std::to_string(editor.x) + " " + std::to_string(editor.y) + " click 1";

    bool promptSeen = false, coveredWhileUp = false, activated = false, promptOnTop = false;
    frame->CallAfter([&] {
        // Inside the prompt's modal loop.
        unsigned long prompt = 0;
        promptSeen = PumpUntil(
            [&] {
                prompt = desktop.windowTitled("Exit Quillfen tandor");
                return prompt != 0 && desktop.managed(prompt);
            },
            kWait);
        if (!promptSeen)
            return;
        coveredWhileUp = !frame->editorCovers->coverIds().empty();
        desktop.run(clickEditor);
        // The window manager activates and raises the clicked window; the
        // prompt then belongs to it and comes back in front of it.
        activated = PumpUntil([&] { return desktop.transientFor(prompt) == drummerId; }, kWait);
        promptOnTop = PumpUntil(
            [&] {
                const auto stack = desktop.stacking();
                return stackIndex(stack, prompt) > stackIndex(stack, drummerId) &&
                       stackIndex(stack, drummerId) >= 0;
            },
            kWait);
        desktop.run("xdotool windowactivate --sync " + std::to_string(prompt) + " key Escape");
    });
    frame->Close(false);  // "Save before exit?" ... Cancel: the program stays
    ASSERT_TRUE(promptSeen);
    EXPECT_TRUE(coveredWhileUp);
    EXPECT_TRUE(activated);
    EXPECT_TRUE(promptOnTop);
    ASSERT_NE(running.frame, nullptr);
    EXPECT_TRUE(frame->editorCovers->coverIds().empty());

    // With the prompt gone a click reaches the editor; one that came in
    // during the prompt would have been counted before it.
    desktop.run(clickEditor);
    EXPECT_TRUE(PumpUntil([&] { return control->editorClicks.load() >= 1; }, kWait));
    EXPECT_EQ(control->editorClicks.load(), 1);
}
