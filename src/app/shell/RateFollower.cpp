#include "app/shell/RateFollower.h"

#include "app/shell/ServerWait.h"
#include "engine/host/BoundedRegion.h"
#include "engine/host/tandorHost.h"

#include <wx/log.h>

#include <utility>

RateFollower::RateFollower(tandorhost* engine, Answer answer)
    : engine_(engine), answer_(std::move(answer)), timer_(this)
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
        const std::uint32_t tried = engine_->switchedOffPlugins();
        if (tried == 0)
            return;
        if (engine_->switchOnAgain()) {
            answer(tried, rate);
        } else {
            // Made whole once the render is back; that answers.
            pendingRate_ = rate;
            waitForTheRender();
        }
        return;
    }
    pendingRate_ = rate;
    tryNow();
}

void RateFollower::tryNow()
{
    const double rate = pendingRate_;
    // A change the render stopped part-way is made again whole: what it
    // made of the plug-ins is told then.
    if (!engine_->setSampleRate(rate)) {
        waitForTheRender();
        return;
    }
    pendingRate_ = 0.0;
    timer_.Stop();
    answer(~std::uint32_t{0}, rate);
}

void RateFollower::waitForTheRender()
{
    if (timer_.IsRunning())
        return;
    wxLogMessage("The change to %.0f Hz waits until the plug-in the render is in is back", pendingRate_);
    timer_.Start(kRetryMilliseconds);
}

void RateFollower::answer(std::uint32_t tried, double rate)
{
    // Every plug-in still off, however often it was named before: the user
    // who followed the box's advice learns that it failed again. A refusal
    // is the last try's only for the plug-ins that try told.
    const std::uint32_t off = engine_->switchedOffPlugins();
    const std::uint32_t refused = engine_->rateRefusedPlugins() & tried & ~off;
    if ((off | refused) != 0 && answer_)
        answer_(off, refused, rate);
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
