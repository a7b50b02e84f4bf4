// The GUI's waits on the engine's host lock and slot locks. The render holds
// them while it is inside a plug-in, and a plug-in may stay in one call for
// seconds (a sampler loading a kit) or for ever: such a wait ends within a
// bound, and once the render's current call has run past that bound it ends
// at once, so that nothing waits until that call returns. Meanwhile
// BoundedCall's wait hook runs: the application repaints its windows there.
#pragma once

#include "engine/host/PluginCallWatch.h"
#include "platform/CriticalRegion.h"

#include <chrono>

// Holds a region for one scope when it could be entered within the bound.
class BoundedRegionGuard {
public:
    // Enters `region`, waiting while the plug-in call the render is in (as
    // `calls` marks it) has not run for longer than limit(), and no longer
    // than limit() in all. Any thread; the wait hook repaints only on the
    // GUI thread.
    BoundedRegionGuard(CriticalRegion& region, const PluginCallWatch& calls);
    // Leaves the region when it was entered.
    ~BoundedRegionGuard();
    BoundedRegionGuard(const BoundedRegionGuard&) = delete;
    BoundedRegionGuard& operator=(const BoundedRegionGuard&) = delete;

    // Whether the region is held.
    bool entered() const { return entered_; }

    // The bound: the longest a plug-in call may take before the windows stop
    // waiting on it (JackOutput::kCallLimit). Any thread.
    static std::chrono::milliseconds limit();
    // A test's seam: another bound, until set back. Any thread.
    static void setLimit(std::chrono::milliseconds limit);

private:
    CriticalRegion& region_;
    bool entered_ = false;
};
