#include "app/shell/ToolbarWindow.h"

#include "app/shell/CommandIds.h"
#include "app/shell/HostFrame.h"
#include "app/resources/Bitmaps.h"

#include <gtk/gtk.h>
#include <wx/toolbar.h>

namespace {

const wxSize kToolSize(32, 32);

// A tool's bitmap by name; until the resource index has it, an empty square
// of the tool size keeps the tool usable.
wxBitmap toolBitmap(const char* name) {
    wxBitmap bitmap = loadBitmap(name);
    if (!bitmap.IsOk())
        bitmap = wxBitmap(kToolSize);
    return bitmap;
}

// The seven tools with their separators, in order.
void addTools(wxToolBarBase* toolBar) {
    toolBar->AddTool(wxID_NEW, "New", toolBitmap("new"), "Create New Project");
    toolBar->AddTool(wxID_OPEN, "Open", toolBitmap("open"), "Open Project");
    toolBar->AddTool(wxID_SAVE, "Save", toolBitmap("save"), "Save Project");
    toolBar->AddSeparator();
    toolBar->AddTool(ID_SHOW_MIXER, "Mixer", toolBitmap("mixer"), "Show Mixer");
    toolBar->AddCheckTool(ID_TOGGLE_METRONOME, "Metronome", toolBitmap("metronome"), wxNullBitmap,
                          "Metronome On/Off");
    toolBar->AddSeparator();
    toolBar->AddTool(ID_NEW_DRUMMER, "Add Drummer", toolBitmap("drummer"), "Add a Drummer");
    toolBar->AddTool(ID_SHOW_PLINKER, "Plinker", toolBitmap("plinker"), "Show Plinker");
}

}  // namespace

// A title bar only (it has no minimise box of its own to come back from).
// Not transient for the main window: window managers minimise a window's
// transients with it and it with them, and minimising the toolbar must not
// take the menus away. It stands beside the main window, so nothing needs
// to float.
ToolbarWindow::ToolbarWindow(HostFrame* frame)
    : ChildFrame(frame, wxID_ANY, "Toolbar", wxDefaultPosition, wxSize(316, 23), wxCAPTION, "frame"),
      frame(frame) {
    wxToolBar* toolBar = CreateToolBar(wxTB_HORIZONTAL, wxID_ANY, "toolbar");
    toolBar->SetToolBitmapSize(kToolSize);
    addTools(toolBar);
    toolBar->SetMargins(8, 2);
    toolBar->Realize();
    // The frame is its tool bar: as wide as the tools want, with no client
    // area below them.
    SetClientSize(toolBar->GetBestSize().x, 1);
    toolBar->SetSize(toolBar->GetBestSize());
    Layout();
    // Window managers give it a close button all the same (and Alt+F4
    // works anywhere): it stays for the whole run.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto())
            event.Veto();
        else
            Destroy();
    });
}

void ToolbarWindow::bringBack() {
    if (IsIconized())
        Iconize(false);
    if (!IsShown())
        Show();
    // A window the window manager minimised on its own is unmapped, and GDK
    // then takes a plain deiconify for a state change only: mapping it again
    // is what asks the window manager to show it.
    if (GdkWindow* window = m_widget ? gtk_widget_get_window(m_widget) : nullptr)
        gdk_window_show_unraised(window);
}

void ToolbarWindow::setMetronomeTool(bool on) {
    if (wxToolBar* toolBar = GetToolBar())
        toolBar->ToggleTool(ID_TOGGLE_METRONOME, on);
}

bool HostFrame::setupToolBar(wxToolBarBase* toolBar) {
    const wxSize size(28, 28);
    toolBar->SetToolBitmapSize(size);
    addTools(toolBar);
    return toolBar->Realize();
}
