#include "engine/audio/BoundedCall.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> stuckCalls{0};

struct CallState {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;        // under mutex
    bool abandoned = false;   // under mutex
};

}  // namespace

bool BoundedCall::run(std::function<void()> work, std::function<void()> afterAbandoned,
                      std::chrono::milliseconds limit)
{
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
            stuckCalls.fetch_sub(1);
        }
    }).detach();

    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->ended.wait_for(lock, limit, [&] { return state->done; }))
        return true;
    state->abandoned = true;
    stuckCalls.fetch_add(1);
    return false;
}

int BoundedCall::stuck()
{
    return stuckCalls.load();
}
