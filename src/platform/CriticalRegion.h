// The lock the engine and the windows call a critical region: recursive,
// entered with an infinite wait (or tried). The same thread may enter a region
// it already holds; it must leave it as many times as it entered.
#pragma once

#include <mutex>

class CriticalRegion {
public:
    CriticalRegion() = default;
    CriticalRegion(const CriticalRegion&) = delete;
    CriticalRegion& operator=(const CriticalRegion&) = delete;

    // Any thread: waits as long as it takes.
    void enter() { mutex_.lock(); }
    // The thread that entered.
    void leave() { mutex_.unlock(); }
    // Any thread: enters only when it can at once; whether it did.
    bool tryEnter() { return mutex_.try_lock(); }

    // Lockable names, so std::lock_guard and std::scoped_lock work too.
    void lock() { enter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a region for one scope.
class CriticalRegionGuard {
public:
    explicit CriticalRegionGuard(CriticalRegion& region) : region_(region) { region_.enter(); }
    ~CriticalRegionGuard() { region_.leave(); }
    CriticalRegionGuard(const CriticalRegionGuard&) = delete;
    CriticalRegionGuard& operator=(const CriticalRegionGuard&) = delete;

private:
    CriticalRegion& region_;
};
