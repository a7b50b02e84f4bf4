// Ends a hung audio test: a stream stopped against a dead server can block
// for minutes, and a test should fail long before that.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class Watchdog {
public:
    explicit Watchdog(int seconds)
        : thread([this, seconds] {
              std::unique_lock<std::mutex> hold(mutex);
              if (!done.wait_for(hold, std::chrono::seconds(seconds), [this] { return disarmed; })) {
                  std::fprintf(stderr, "Watchdog: test still running after %d s, aborting\n", seconds);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            disarmed = true;
        }
        done.notify_all();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable done;
    bool disarmed = false;
    std::thread thread;   // last: starts once the rest exists
};
