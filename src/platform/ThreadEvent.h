// A wake-up event between threads: set() by one, wait() by another. It
// resets itself when a waiter takes it, and a set() before the wait is not
// lost.
#pragma once

#include <condition_variable>
#include <mutex>

class ThreadEvent {
public:
    ThreadEvent() = default;
    ThreadEvent(const ThreadEvent&) = delete;
    ThreadEvent& operator=(const ThreadEvent&) = delete;

    // Any thread: wakes one waiter, or the next one to wait.
    void set()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            signalled = true;
        }
        changed.notify_one();
    }

    // Any thread: waits as long as it takes for set(), then resets the event.
    void wait()
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [this] { return signalled; });
        signalled = false;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};
