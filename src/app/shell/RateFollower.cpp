#include "app/shell/RateFollower.h"

#include "app/shell/ServerWait.h"
#include "engine/host/BoundedRegion.h"
#include "engine/host/tandorHost.h"

#include <wx/log.h>

#include <utility>

RateFollower::RateFollower(tandorhost* engine, SwitchedOff switchedOff)
    : engine_(engine), switchedOff_(std::move(switchedOff)), timer_(this)
{
    Bind(wxEVT_TIMER, &RateFollower::OnTimer, this);
}

RateFollower::~RateFollower()
{
    timer_.Stop();
}

void RateFollower::follow(double rate)
{
    if (!engine_ || !(rate > 0.0))
        return;
    // A change half made (the render stopped answering part-way) is made
    // again whole, even to the rate the engine already shows.
    if (!waiting() && engine_->getSampleRate() == rate) {
        // The user's way to bring back a plug-in that the last change left
        // silent is a new stream at the same rate (Reset Device).
        const std::uint32_t before = engine_->switchedOffPlugins();
        if (before == 0)
            return;
        if (!engine_->switchOnAgain()) {
            pendingRate_ = rate;
            waitForTheRender();
        }
        tellSwitchedOff(before, rate);
        return;
    }
    pendingRate_ = rate;
    tryNow();
}

void RateFollower::tryNow()
{
    const double rate = pendingRate_;
    const std::uint32_t before = engine_->switchedOffPlugins();
    if (engine_->setSampleRate(rate)) {
        pendingRate_ = 0.0;
        timer_.Stop();
    } else {
        waitForTheRender();
    }
    tellSwitchedOff(before, rate);
}

void RateFollower::waitForTheRender()
{
    if (timer_.IsRunning())
        return;
    wxLogMessage("The change to %.0f Hz waits until the plug-in the render is in is back", pendingRate_);
    timer_.Start(kRetryMilliseconds);
}

void RateFollower::tellSwitchedOff(std::uint32_t before, double rate)
{
    // Told once: a plug-in that stays off through a later try is not told
    // of again.
    const std::uint32_t fresh = engine_->switchedOffPlugins() & ~before;
    if (fresh != 0 && switchedOff_)
        switchedOff_(fresh, rate);
}

void RateFollower::OnTimer(wxTimerEvent&)
{
    // Not inside a wait on the server, and not while the plug-in that
    // held the render is still past the bound: the engine would refuse.
    if (!waiting() || ServerWait::inside() ||
        engine_->pluginCalls.overdue(BoundedRegionGuard::limit()) >= 0)
        return;
    tryNow();
}
