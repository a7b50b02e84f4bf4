// A bounded wait for a condition another thread makes true, for tests
// without an event loop to run meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Until `condition` holds; false after `seconds`.
inline bool waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
