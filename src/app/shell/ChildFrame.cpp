#include "app/shell/ChildFrame.h"

ChildFrame::ChildFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, pos, size, style | wxFRAME_NO_TASKBAR, name) {}

bool ChildFrame::TryAfter(wxEvent& event) {
    wxWindow* parent = GetParent();
    if (parent && event.IsCommandEvent() && event.GetEventType() == wxEVT_MENU) {
        // Handled once: the parent's own propagation must not bring it back.
        event.Skip(false);
        if (parent->GetEventHandler()->SafelyProcessEvent(event))
            return true;
    }
    return wxFrame::TryAfter(event);
}
