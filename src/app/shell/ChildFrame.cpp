/*
 * Makes each free child frame act as part of the main window. It copies the main window's menu
 * accelerators, hands unhandled menu commands on to it, and reports activation and destruction to
 * it. A file-level pointer holds the child frame activated last and is cleared when that frame is
 * destroyed. Each frame keeps a weak reference to the text entry in it that last had the focus.
 */
#include "app/shell/ChildFrame.h"

#include "app/shell/HostFrame.h"

#include <gtk/gtk.h>
#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/stockitem.h>
#include <wx/textentry.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Set on activation and cleared in the destructor, so it never points at a destroyed frame.
ChildFrame* lastActiveChild = nullptr;

// The shortcut GTK gives a stock item whose label names none, as the main
// window's menu shows and takes it.
std::optional<wxAcceleratorEntry> stockAccelerator(int id) {
    const char* stockId = wxGetStockGtkID(id);
    GtkStockItem item{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool found = stockId && gtk_stock_lookup(stockId, &item);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!found || item.keyval == 0)
        return std::nullopt;
    int flags = wxACCEL_NORMAL;
    if (item.modifier & GDK_CONTROL_MASK)
        flags |= wxACCEL_CTRL;
    if (item.modifier & GDK_SHIFT_MASK)
        flags |= wxACCEL_SHIFT;
    if (item.modifier & GDK_MOD1_MASK)
        flags |= wxACCEL_ALT;
    int code = 0;
    // F-keys map by offset: GDK's F3 is two past F1, so it becomes WXK_F1 + 2.
    if (item.keyval >= GDK_KEY_F1 && item.keyval <= GDK_KEY_F12) {
        code = WXK_F1 + static_cast<int>(item.keyval - GDK_KEY_F1);
    } else {
        // Letters are upper-cased, so a keyval for q yields the 'Q' a wx accelerator expects.
        // Control characters, space and non-ASCII codes give no shortcut.
        const guint32 c = gdk_keyval_to_unicode(gdk_keyval_to_upper(item.keyval));
        if (c <= 0x20 || c >= 0x7f)
            return std::nullopt;
        code = static_cast<int>(c);
    }
    return wxAcceleratorEntry(flags, code, id);
}

void collectAccelerators(const wxMenu* menu, std::vector<wxAcceleratorEntry>& entries) {
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            collectAccelerators(item->GetSubMenu(), entries);
            continue;
        }
        // GetAccel returns a new entry that the caller must delete, hence the unique_ptr. The
        // entry is rebuilt with the item's own id.
        if (std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel()); accel)
            entries.emplace_back(accel->GetFlags(), accel->GetKeyCode(), item->GetId());
        else if (const auto stock = stockAccelerator(item->GetId()))
            entries.push_back(*stock);
    }
}

}  // namespace

ChildFrame::ChildFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, pos, size, style | wxFRAME_NO_TASKBAR, name) {
    Bind(wxEVT_ACTIVATE, &ChildFrame::OnActivate, this);
    Bind(wxEVT_CHILD_FOCUS, &ChildFrame::OnChildFocus, this);
    takeAccelerators();
}

ChildFrame::~ChildFrame() {
    if (lastActiveChild == this)
        lastActiveChild = nullptr;
    if (HostFrame* main = mainWindow())
        main->childGone(this);
}

// Walks up the whole parent chain, so a frame parented to another child frame still finds the main
// window.
HostFrame* ChildFrame::mainWindow() const {
    for (wxWindow* window = GetParent(); window; window = window->GetParent())
        if (auto* main = dynamic_cast<HostFrame*>(window))
            return main;
    return nullptr;
}

void ChildFrame::takeAccelerators() {
    HostFrame* main = mainWindow();
    const wxMenuBar* menuBar = main ? main->GetMenuBar() : nullptr;
    if (!menuBar)
        return;
    std::vector<wxAcceleratorEntry> entries;
    for (size_t index = 0; index < menuBar->GetMenuCount(); ++index)
        collectAccelerators(menuBar->GetMenu(index), entries);
    // With no entries the frame's current accelerator table is left as it is.
    if (!entries.empty())
        SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

ChildFrame* ChildFrame::lastActivated() { return lastActiveChild; }

wxTextEntry* ChildFrame::lastTextEntry() const {
    wxWindow* window = lastEntry.get();
    if (!window || !window->IsShownOnScreen() || !window->IsEnabled())
        return nullptr;
    return dynamic_cast<wxTextEntry*>(window);
}

void ChildFrame::OnActivate(wxActivateEvent& event) {
    if (event.GetActive()) {
        lastActiveChild = this;
        if (HostFrame* main = mainWindow())
            main->childActivated(this);
    }
    event.Skip();
}

void ChildFrame::OnChildFocus(wxChildFocusEvent& event) {
    // The event names a child on the way to the focused window; the window
    // itself is the one with the focus now.
    wxWindow* focus = wxWindow::FindFocus();
    // Only text entries whose top-level window is this very frame are remembered, not those in
    // another top-level window.
    if (focus && dynamic_cast<wxTextEntry*>(focus) && wxGetTopLevelParent(focus) == this)
        lastEntry = focus;
    event.Skip();
}

bool ChildFrame::TryAfter(wxEvent& event) {
    HostFrame* main = mainWindow();
    if (main && event.GetEventType() == wxEVT_MENU) {
        // Handled once: the main window's own propagation must not bring it
        // back here.
        event.Skip(false);
        // If no handler of the main window takes the command, the frame's default TryAfter still
        // runs.
        if (main->GetEventHandler()->SafelyProcessEvent(event))
            return true;
    }
    return wxFrame::TryAfter(event);
}
