/*
 * Runs calls that may block without end on detached threads and bounds how long the caller waits,
 * keeping process-wide counts of abandoned and background calls. run() shares a CallState with its
 * worker: under the mutex the worker marks the call done or the waiter marks it abandoned, and
 * only an abandoned call's worker runs the after-hook and lowers the stuck count. While waiting,
 * the caller wakes at most 25 ms apart to run the wait hook without the lock. runInBackground
 * waits through run() on a thread of its own, so such a call turns stuck once it passes its limit.
 */
#include "engine/audio/BoundedCall.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> stuckCalls{0};
std::atomic<int> backgroundCalls{0};
std::atomic<BoundedCall::WaitHook> waitHook{nullptr};

// How often a waiting thread runs the hook.
constexpr std::chrono::milliseconds kHookInterval{25};

struct CallState {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;        // under mutex
    bool abandoned = false;   // under mutex
};

void runHook()
{
    if (BoundedCall::WaitHook hook = waitHook.load())
        hook();
}

}  // namespace

bool BoundedCall::run(std::function<void()> work, std::function<void()> afterAbandoned,
                      std::chrono::milliseconds limit)
{
    // Shared so that the state outlives this frame when the call is abandoned.
    auto state = std::make_shared<CallState>();
    std::thread([state, work = std::move(work), afterAbandoned = std::move(afterAbandoned)] {
        work();
        bool wasAbandoned;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            wasAbandoned = state->abandoned;
        }
        state->ended.notify_all();
        if (wasAbandoned) {
            if (afterAbandoned)
                afterAbandoned();
            // Matches the increment made under the same lock before the worker could see
            // `abandoned`, so the count never drops below zero.
            stuckCalls.fetch_sub(1);
        }
    }).detach();

    const auto giveUp = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // With a 100 ms limit the waits end near 25, 50, 75 and 100 ms, and the hook runs after
        // the first three.
        const auto until = std::min(giveUp, now + kHookInterval);
        if (state->ended.wait_until(lock, until, [&] { return state->done; }))
            return true;
        if (std::chrono::steady_clock::now() >= giveUp)
            break;
        // The hook may take its time (a repaint): not under the lock.
        lock.unlock();
        runHook();
        lock.lock();
    }
    state->abandoned = true;
    stuckCalls.fetch_add(1);
    return false;
}

bool BoundedCall::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    auto nextHook = std::chrono::steady_clock::now() + kHookInterval;
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= giveUp)
            return false;
        if (now >= nextHook) {
            runHook();
            nextHook = std::chrono::steady_clock::now() + kHookInterval;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BoundedCall::runInBackground(std::function<void()> work, std::chrono::milliseconds limit)
{
    // Counted before the thread starts, so background() includes the call at once.
    backgroundCalls.fetch_add(1);
    // A thread of its own waits for it as a caller would, and abandons it
    // at its limit: from then on it counts as stuck until it ends.
    std::thread([work = std::move(work), limit]() mutable {
        run(
            [work = std::move(work)] {
                work();
                // Lowered when the work ends, not when its waiter gives up.
                backgroundCalls.fetch_sub(1);
            },
            {}, limit);
    }).detach();
}

int BoundedCall::stuck()
{
    return stuckCalls.load();
}

int BoundedCall::background()
{
    return backgroundCalls.load();
}

void BoundedCall::setWaitHook(WaitHook hook)
{
    waitHook.store(hook);
}
