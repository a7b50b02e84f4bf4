#include "app/GuiTestSupport.h"

#include <wx/wx.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

namespace {

void PumpOnce() {
    // A test runs outside wxApp::OnRun: without an active loop, a temporary
    // one serves each round, so timers and posted calls still fire.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active) {
        active->YieldFor(wxEVT_CATEGORY_ALL);
        return;
    }
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    loop.YieldFor(wxEVT_CATEGORY_ALL);
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
}

}  // namespace

void PumpEvents(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    do {
        PumpOnce();
        wxMilliSleep(1);
    } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        PumpOnce();
        wxMilliSleep(1);
    }
    return true;
}
