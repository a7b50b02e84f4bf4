// The toolbar window: its tools, their order, tips and kinds, its place,
// and the metronome tool following the engine.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/shell/CommandIds.h"
#include "app/shell/HostFrame.h"
#include "app/shell/ToolbarWindow.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

TEST(ToolbarWindow, SevenToolsInOrderWithTheirTips) {
    TempHome home;
    RunningFrame running;
    ToolbarWindow* window = running.frame->toolbarWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Toolbar");
    EXPECT_EQ(window->GetPosition(), wxPoint(0, 22));
    EXPECT_FALSE(window->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(window->HasFlag(wxRESIZE_BORDER));
    wxToolBar* toolBar = window->GetToolBar();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(toolBar->GetToolBitmapSize(), wxSize(32, 32));
    struct Tool {
        int id;
        const char* label;
        const char* tip;
        wxItemKind kind;
    };
    const Tool expected[] = {
        {wxID_NEW, "New", "Create New Project", wxITEM_NORMAL},
        {wxID_OPEN, "Open", "Open Project", wxITEM_NORMAL},
        {wxID_SAVE, "Save", "Save Project", wxITEM_NORMAL},
        {wxID_SEPARATOR, "", "", wxITEM_SEPARATOR},
        {ID_SHOW_MIXER, "Mixer", "Show Mixer", wxITEM_NORMAL},
        {ID_TOGGLE_METRONOME, "Metronome", "Metronome On/Off", wxITEM_CHECK},
        {wxID_SEPARATOR, "", "", wxITEM_SEPARATOR},
        {ID_NEW_DRUMMER, "Add Drummer", "Add a Drummer", wxITEM_NORMAL},
        {ID_SHOW_PLINKER, "Plinker", "Show Plinker", wxITEM_NORMAL},
    };
    ASSERT_EQ(toolBar->GetToolsCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const wxToolBarToolBase* tool = toolBar->GetToolByPos(static_cast<int>(i));
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->IsSeparator(), expected[i].kind == wxITEM_SEPARATOR);
        if (tool->IsSeparator())
            continue;
        EXPECT_EQ(tool->GetKind(), expected[i].kind);
        EXPECT_EQ(tool->GetId(), expected[i].id);
        EXPECT_EQ(tool->GetLabel(), expected[i].label);
        EXPECT_EQ(tool->GetShortHelp(), expected[i].tip);
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
    }
    // The frame is as wide as its tool bar wants and holds nothing else.
    EXPECT_EQ(toolBar->GetSize().x, toolBar->GetBestSize().x);
    EXPECT_LE(window->GetClientSize().y, 1);
}

TEST(ToolbarWindow, MetronomeToolFollowsTheEngine) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    wxToolBar* toolBar = frame.toolbarWindow->GetToolBar();
    for (bool on : {true, false, true}) {
        running.engine->setMetronomeOn(on);
        frame.syncMetronomeTool();
        EXPECT_EQ(toolBar->GetToolState(ID_TOGGLE_METRONOME), on);
    }
}

TEST(ToolbarWindow, ToolCommandsReachTheMainWindow) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    int seen = 0;
    frame.Bind(wxEVT_MENU, [&](wxCommandEvent& event) {
        if (event.GetId() == ID_CONTROLLER_EDRUMS)
            ++seen;
        event.Skip();
    });
    wxCommandEvent command(wxEVT_MENU, ID_CONTROLLER_EDRUMS);
    command.SetEventObject(frame.toolbarWindow);
    frame.toolbarWindow->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(frame.GetMenuBar()->IsChecked(ID_CONTROLLER_EDRUMS));
}
