/*
 * A borderless wx child window whose native X window id is handed to a plug-in editor. It is
 * registered with EditorCovers for its whole life. In empty mode it paints itself plainly.
 */
#include "app/plugins/EditorHost.h"

#include "app/plugins/EditorCovers.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/dcclient.h>

EditorHost::EditorHost(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE,
               "editorHost") {
    // Removal in the destructor keeps the shared list free of pointers to deleted hosts.
    EditorCovers::hostMade(this);
}

EditorHost::~EditorHost() { EditorCovers::hostGone(this); }

void EditorHost::showEmpty() {
    if (!empty_) {
        empty_ = true;
        // Bound only in empty mode, so an editor's own drawing is otherwise left alone.
        Bind(wxEVT_PAINT, &EditorHost::OnPaint, this);
        SetBackgroundColour(GetParent()->GetBackgroundColour());
        Refresh();
    }
}

void EditorHost::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
}

unsigned long EditorHost::nativeWindowId() {
    GtkWidget* widget = GetHandle();
    if (!widget) {
        return 0;
    }
    // The editor is opened before the frame is first shown: realise the
    // widget (and with it its ancestors) now.
    gtk_widget_realize(widget);
    GdkWindow* window = GTKGetDrawingWindow();
    if (!window) {
        window = gtk_widget_get_window(widget);
    }
    // gdk_window_ensure_native gives this window its own X window rather than sharing its
    // parent's. Otherwise 0 is returned.
    if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_ensure_native(window)) {
        return 0;
    }
    const unsigned long id = gdk_x11_window_get_xid(window);
    // The flush makes the window exist on the server before another connection uses the id.
    gdk_display_flush(gdk_window_get_display(window));
    return id;
}
