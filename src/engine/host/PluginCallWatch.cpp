/*
 * Records which plug-in the render is calling and since when, as one atomic word. The audio thread
 * writes it through Inside's enter and leave, and any thread reads it without a lock through
 * current and overdue.
 */
#include "engine/host/PluginCallWatch.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t microsecondsNow()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace

void PluginCallWatch::enter(int slot)
{
    // Slot 11 and a start of 1000 µs give (1000 << 8) | 12. The companion, slot 12, is stored as
    // 13, so a word of 0 always means no call.
    mark_.store((microsecondsNow() << 8) | static_cast<std::uint64_t>((slot + 1) & 0xff),
                std::memory_order_release);
}

void PluginCallWatch::leave() { mark_.store(0, std::memory_order_release); }

int PluginCallWatch::current(Clock::time_point* since) const
{
    const std::uint64_t mark = mark_.load(std::memory_order_acquire);
    if (mark == 0)
        return -1;
    if (since != nullptr)
        *since = Clock::time_point(std::chrono::microseconds(static_cast<std::int64_t>(mark >> 8)));
    return static_cast<int>(mark & 0xff) - 1;
}

int PluginCallWatch::overdue(Clock::duration limit) const
{
    Clock::time_point since;
    const int slot = current(&since);
    // A call that has run exactly `limit` is not overdue yet.
    if (slot < 0 || Clock::now() - since <= limit)
        return -1;
    return slot;
}
