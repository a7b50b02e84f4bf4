#include "app/shell/ServerWait.h"

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/window.h>

namespace {

bool repainting = false;  // GUI thread

// Holds back every close asked for inside the yield and asks it again
// afterwards, with the same force.
class CloseAfterTheWait : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_CLOSE_WINDOW)
            return Event_Skip;
        wxWindow* window = wxDynamicCast(event.GetEventObject(), wxWindow);
        if (!window)
            return Event_Skip;
        const bool force = !static_cast<wxCloseEvent&>(event).CanVeto();
        // Posted calls wait for the end of the wait; one for a window
        // destroyed meanwhile goes with it.
        window->CallAfter([window, force] { window->Close(force); });
        return Event_Ignore;
    }
};

}  // namespace

void ServerWait::repaint()
{
    if (!wxThread::IsMain())
        return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop || loop->IsYielding())
        return;
    CloseAfterTheWait closes;
    wxEvtHandler::AddFilter(&closes);
    repainting = true;
    loop->YieldFor(wxEVT_CATEGORY_UI);
    repainting = false;
    wxEvtHandler::RemoveFilter(&closes);
}

bool ServerWait::inside()
{
    return repainting;
}
