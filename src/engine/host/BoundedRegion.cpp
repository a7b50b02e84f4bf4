/*
 * Tries the region once at once, then keeps retrying through BoundedCall::waitUntil for at most
 * the bound, which sits in one process-wide atomic.
 */
#include "engine/host/BoundedRegion.h"

#include "engine/audio/BoundedCall.h"
#include "engine/audio/JackOutput.h"

#include <atomic>

namespace {

std::atomic<std::chrono::milliseconds::rep> boundMs{JackOutput::kCallLimit.count()};

}  // namespace

BoundedRegionGuard::BoundedRegionGuard(CriticalRegion& region, const PluginCallWatch& calls) : region_(region)
{
    // A free region is entered without starting the wait.
    if (region_.tryEnter()) {
        entered_ = true;
        return;
    }
    const std::chrono::milliseconds bound = limit();
    BoundedCall::waitUntil(
        [&] {
            entered_ = region_.tryEnter();
            // entered_ keeps the last try's result; a non-negative overdue value also ends the
            // wait, leaving entered_ false.
            return entered_ || calls.overdue(bound) >= 0;
        },
        bound);
}

BoundedRegionGuard::~BoundedRegionGuard()
{
    // Only a guard that entered leaves, so a timed-out guard never releases a region it does not
    // hold.
    if (entered_)
        region_.leave();
}

std::chrono::milliseconds BoundedRegionGuard::limit()
{
    return std::chrono::milliseconds(boundMs.load());
}

void BoundedRegionGuard::setLimit(std::chrono::milliseconds limit)
{
    boundMs.store(limit.count());
}
