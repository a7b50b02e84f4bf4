#include "app/shell/DeskPlaces.h"

#include "app/shell/HostFrame.h"
#include "app/shell/ToolbarWindow.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace {

// A window's height on screen before the window manager has told its
// frame's size: its client area, menu bar and tool bar, plus room for a
// title bar and borders.
constexpr int kTitleBarAllowance = 30;
// Between the main window and the toolbar window.
constexpr int kGap = 4;

int outerHeight(const wxTopLevelWindow& window) {
    int inner = window.GetClientSize().y;
    if (const auto* frame = wxDynamicCast(&window, wxFrame)) {
        if (const wxMenuBar* menuBar = frame->GetMenuBar())
            inner += menuBar->GetSize().y;
        if (const wxToolBar* toolBar = frame->GetToolBar())
            inner += toolBar->GetSize().y;
    }
    // Without the frame's size from the window manager the toolkit's size
    // is the client's; the allowance keeps the windows placed below from
    // covering the title bar then.
    return std::max(window.GetSize().y, inner + kTitleBarAllowance);
}

}  // namespace

wxPoint CentredBelow(const wxRect& work, int top, const wxSize& size) {
    const int areaTop = std::max(top, work.GetTop());
    const int areaHeight = work.GetBottom() + 1 - areaTop;
    const int x = work.GetLeft() + std::max(0, (work.GetWidth() - size.x) / 2);
    const int y = areaTop + std::max(0, (areaHeight - size.y) / 2);
    return {x, y};
}

wxRect DeskWorkArea() {
    const wxRect area = wxDisplay(0u).GetClientArea();
    return area.IsEmpty() ? wxDisplay(0u).GetGeometry() : area;
}

wxPoint MainWindowPlace() { return DeskWorkArea().GetTopLeft(); }

wxPoint ToolbarPlace(const HostFrame& frame, const wxSize& toolbarSize) {
    const wxRect work = DeskWorkArea();
    const wxRect main = frame.GetRect();
    const int besideX = main.GetRight() + 1 + kGap;
    if (besideX + toolbarSize.x <= work.GetRight() + 1)
        return {besideX, main.GetTop()};
    return {main.GetLeft(), main.GetTop() + outerHeight(frame)};
}

int BelowMenus(const HostFrame& frame) {
    int below = frame.GetPosition().y + outerHeight(frame);
    if (frame.toolbarWindow)
        below = std::max(below, frame.toolbarWindow->GetPosition().y + outerHeight(*frame.toolbarWindow));
    return below;
}

void FitFileSelector(wxDialog& selector) {
    auto* widget = static_cast<GtkWidget*>(selector.GetHandle());
    if (!widget || !GTK_IS_WINDOW(widget))
        return;
    const wxRect work = DeskWorkArea();
    // Room for a title bar and the menus' row above it.
    const int width = std::min(800, work.GetWidth() * 9 / 10);
    const int height = std::min(560, work.GetHeight() * 3 / 4);
    // GTK's file chooser sizes itself as it is mapped; the size is set
    // after that.
    g_signal_connect_after(widget, "map", G_CALLBACK(+[](GtkWidget* window, gpointer size) {
                               const auto packed = GPOINTER_TO_UINT(size);
                               gtk_window_resize(GTK_WINDOW(window), static_cast<int>(packed >> 16),
                                                 static_cast<int>(packed & 0xffff));
                           }),
                           GUINT_TO_POINTER((static_cast<unsigned>(width) << 16) | static_cast<unsigned>(height)));
}

void PlaceBelowMenus(const HostFrame& frame, wxTopLevelWindow& window) {
    window.Move(CentredBelow(DeskWorkArea(), BelowMenus(frame), window.GetSize()));
}
