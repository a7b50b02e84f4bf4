// The small lock of the render relay: only ever tried, never waited on.
#pragma once

#include <mutex>

class CMutex {
public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Takes the lock when it is free; false at once when it is not. Any thread.
    bool TryLock();
    // Takes the lock, waiting while another thread holds it (briefly: every
    // holder only reads or writes one flag). Any thread.
    void Lock() { region.lock(); }
    // Releases the lock the caller took. The thread that took it.
    void Unlock() { region.unlock(); }

private:
    std::mutex region;
};
