// Ends a hung audio test: a stream stopped against a dead server can block
// for minutes, and a test should fail long before that, and before ctest's
// own time-out, which would end it without a word on where it stood.
#pragma once

#include <atomic>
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
                  const char* step = waitingFor.load();
                  std::fprintf(stderr, "Watchdog: test still running after %d s%s%s, aborting\n", seconds,
                               step ? ", waiting for " : "", step ? step : "");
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

    // What the test waits for from now on (a text that lives as long as
    // the watchdog), named in the line of a test that hangs. Any thread.
    void at(const char* step) { waitingFor.store(step); }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool disarmed = false;
    std::atomic<const char*> waitingFor{nullptr};
    std::thread thread;   // last: starts once the rest exists
};
