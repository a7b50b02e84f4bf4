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
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace {

unsigned long xWindowOf(wxWindow* window) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window->GetHandle());
    return gdkWindow ? gdk_x11_window_get_xid(gdkWindow) : 0;
}

// What a window manager sends for its close button or Alt+F4.
void sendCloseRequest(wxWindow* window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xWindowOf(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
}

// The ICCCM state the window manager gave `window` (1 normal, 3 iconic; 0
// when it has none).
long wmState(wxWindow& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const Atom state = XInternAtom(display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = 0;
    if (XGetWindowProperty(display, xWindowOf(&window), state, 0, 2, False, state, &type, &format, &count, &after,
                           &data) == Success &&
        count >= 1 && format == 32)
        value = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return value;
}

// Whether GDK itself has seen `window` mapped and not minimised: it turns
// a minimise request for a window it still takes to be withdrawn into a
// state to apply at the next map, and asks the window manager nothing.
bool gdkSeesShown(wxWindow& window) {
    GdkWindow* gdk = window.GetHandle() ? gtk_widget_get_window(window.GetHandle()) : nullptr;
    return gdk && (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED)) == 0;
}

// What the window manager is given to carry out a request on a busy machine.
constexpr std::chrono::seconds kWindowManagerWait(30);

// openbox on this test's own display while it lives.
class WindowManager {
public:
    WindowManager() {
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("openbox", "openbox", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WindowManager() {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // True once a window manager has taken the root window.
    bool running() const {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                              AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data)
            XFree(data);
        XCloseDisplay(display);
        return found;
    }

private:
    pid_t pid = -1;
};

}  // namespace

TEST(ToolbarWindow, SevenToolsInOrderWithTheirTips) {
    TempHome home;
    RunningFrame running;
    ToolbarWindow* window = running.frame->toolbarWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Toolbar");
    // Beside the main window, on its row.
    EXPECT_EQ(window->GetPosition().y, running.frame->GetPosition().y);
    EXPECT_GT(window->GetPosition().x, running.frame->GetRect().GetRight());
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

TEST(ToolbarWindow, ACloseRequestIsRefusedAndTheCommandsStillWork) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    wxWeakRef<ToolbarWindow> toolbar(frame.toolbarWindow);
    ASSERT_TRUE(toolbar);
    PumpUntil([&] { return xWindowOf(toolbar) != 0; });

    // Bound after the toolbar's own handler, so called before it: counts
    // the requests that arrived and leaves the answer to the toolbar.
    int requests = 0;
    toolbar->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        ++requests;
        event.Skip();
    });
    sendCloseRequest(toolbar);
    ASSERT_TRUE(PumpUntil([&] { return requests == 1; }, kWindowManagerWait))
        << "the close request never arrived";
    EXPECT_FALSE(toolbar->Close()) << "the request through the toolkit was not refused";
    EXPECT_EQ(requests, 2);
    // A close that was granted destroys the window, or leaves it to be
    // deleted when the loop is next idle.
    ASSERT_TRUE(toolbar) << "the toolbar window went";
    EXPECT_FALSE(wxPendingDelete.Member(toolbar.get())) << "the toolbar window is going";
    EXPECT_EQ(frame.toolbarWindow, toolbar.get());
    EXPECT_TRUE(toolbar->IsShown());

    // The commands that reach the toolbar window.
    wxCommandEvent toggle(wxEVT_MENU, ID_TOGGLE_METRONOME);
    frame.GetEventHandler()->ProcessEvent(toggle);
    EXPECT_TRUE(toolbar->GetToolBar()->GetToolState(ID_TOGGLE_METRONOME));
}

TEST(ToolbarWindow, AToolbarDestroyedAnywayIsForgotten) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    ASSERT_NE(frame.toolbarWindow, nullptr);
    frame.toolbarWindow->Close(true);
    EXPECT_TRUE(PumpUntil([&] { return !frame.toolbarWindow; }));

    // Commands that would reach it do nothing now.
    wxCommandEvent toggle(wxEVT_MENU, ID_TOGGLE_METRONOME);
    frame.GetEventHandler()->ProcessEvent(toggle);
    frame.syncMetronomeTool();
    wxTEST_DIALOG(frame.startup("/nonexistent/none.tdp"), wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_TRUE(running.close(false));
}

TEST(ToolbarWindow, AMinimisedToolbarComesBackWithTheMainWindow) {
    WindowManager windowManager;
    ASSERT_TRUE(PumpUntil([&] { return windowManager.running(); }, kWindowManagerWait))
        << "openbox did not start";
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    ToolbarWindow* toolbar = frame.toolbarWindow;
    ASSERT_NE(toolbar, nullptr);
    // Both shown by the window manager: GDK ignores a request to minimise a
    // window it does not yet know to be mapped.
    ASSERT_TRUE(PumpUntil([&] { return wmState(*toolbar) == 1 && wmState(frame) == 1; }, kWindowManagerWait));
    ASSERT_TRUE(PumpUntil([&] { return toolbar->IsShownOnScreen(); }, kWindowManagerWait));

    // Asked again now and then: on a busy desktop the window manager can
    // let a request to minimise a window it has just shown again go.
    const auto minimise = [](wxTopLevelWindow& window) {
        auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(10);
        return PumpUntil(
            [&] {
                if (std::chrono::steady_clock::now() - asked >= std::chrono::seconds(3)) {
                    window.Iconize(true);
                    asked = std::chrono::steady_clock::now();
                }
                return window.IsIconized();
            },
            kWindowManagerWait);
    };
    // Through activation and through restoring the main window.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "activated" : "restored");
        ASSERT_TRUE(PumpUntil([&] { return gdkSeesShown(*toolbar) && gdkSeesShown(frame); }, kWindowManagerWait));
        ASSERT_TRUE(minimise(*toolbar));
        // The window manager minimises a window's family with it in the
        // same step: the menus stay, as the server tells at once.
        EXPECT_EQ(wmState(frame), 1) << "the main window went with the toolbar";
        if (way == 0) {
            frame.Raise();
            wxActivateEvent activate(wxEVT_ACTIVATE, true, frame.GetId());
            activate.SetEventObject(&frame);
            frame.GetEventHandler()->ProcessEvent(activate);
        } else {
            ASSERT_TRUE(minimise(frame));
            frame.Iconize(false);
        }
        // Back once the window manager shows it again, not only in the
        // toolkit's own state.
        EXPECT_TRUE(PumpUntil(
            [&] { return !toolbar->IsIconized() && toolbar->IsShownOnScreen() && wmState(*toolbar) == 1; },
            kWindowManagerWait));
    }
}
