#include "app/shell/RateFollower.h"

#include "app/shell/ServerWait.h"
#include "engine/host/BoundedRegion.h"
#include "engine/host/tandorHost.h"

RateFollower::RateFollower(tandorhost* engine) : engine_(engine), timer_(this)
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
    if (!waiting() && engine_->getSampleRate() == rate)
        return;
    pendingRate_ = rate;
    tryNow();
}

void RateFollower::tryNow()
{
    if (engine_->setSampleRate(pendingRate_)) {
        pendingRate_ = 0.0;
        timer_.Stop();
        return;
    }
    if (!timer_.IsRunning())
        timer_.Start(kRetryMilliseconds);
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
