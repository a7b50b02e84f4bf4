#include "app/shell/ChildFrame.h"

#include "app/shell/HostFrame.h"

#include <wx/accel.h>
#include <wx/menu.h>

#include <memory>
#include <vector>

namespace {

void collectAccelerators(const wxMenu* menu, std::vector<wxAcceleratorEntry>& entries) {
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            collectAccelerators(item->GetSubMenu(), entries);
            continue;
        }
        if (std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel()); accel)
            entries.emplace_back(accel->GetFlags(), accel->GetKeyCode(), item->GetId());
    }
}

}  // namespace

ChildFrame::ChildFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, pos, size, style | wxFRAME_NO_TASKBAR, name) {
    Bind(wxEVT_ACTIVATE, &ChildFrame::OnActivate, this);
    takeAccelerators();
}

ChildFrame::~ChildFrame() {
    if (HostFrame* main = mainWindow())
        main->childGone(this);
}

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
    if (!entries.empty())
        SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void ChildFrame::OnActivate(wxActivateEvent& event) {
    if (event.GetActive())
        if (HostFrame* main = mainWindow())
            main->childActivated(this);
    event.Skip();
}

bool ChildFrame::TryAfter(wxEvent& event) {
    HostFrame* main = mainWindow();
    if (main && event.GetEventType() == wxEVT_MENU) {
        // Handled once: the main window's own propagation must not bring it
        // back here.
        event.Skip(false);
        if (main->GetEventHandler()->SafelyProcessEvent(event))
            return true;
    }
    return wxFrame::TryAfter(event);
}
