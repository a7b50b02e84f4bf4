/*
 * Gives tests two files whose readers block: a FIFO with no writer, and the secondary side of a
 * pseudo-terminal. inotify watches both for opens. opened() reports whether either was opened
 * since construction. finishesWithin runs a body and, if it overruns the limit, hangs up the
 * terminal and keeps opening the FIFO for writing, so that blocked readers get an end. It returns
 * whether the body finished before that release.
 */
#include "common/BlockingFiles.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace testplugins {

// Each resource is set up on its own; any that fails leaves its path empty.
BlockingFiles::BlockingFiles(const std::string& folder) {
    const std::string fifo = folder + "/fifo";
    if (::mkfifo(fifo.c_str(), 0600) == 0)
        fifo_ = fifo;
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
        if (const char* name = ::ptsname(master_))
            terminal_ = name;
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watching counts only when all three resources exist and both watches were added.
    watching_ = watch_ >= 0 && !fifo_.empty() && !terminal_.empty() &&
                ::inotify_add_watch(watch_, fifo_.c_str(), IN_OPEN) >= 0 &&
                ::inotify_add_watch(watch_, terminal_.c_str(), IN_OPEN) >= 0;
}

bool BlockingFiles::opened() {
    alignas(struct inotify_event) char events[4096];
    for (;;) {
        // The descriptor is non-blocking, so read fails once no events are queued and the loop
        // ends.
        const ssize_t got = ::read(watch_, events, sizeof events);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            struct inotify_event event;
            // Copied out because a record after the first need not be suitably aligned within the
            // buffer.
            std::memcpy(&event, events + at, sizeof event);
            // Sticky: once an open has been seen, later calls keep reporting true.
            opened_ = opened_ || (event.mask & IN_OPEN) != 0;
            // Each record is its fixed header followed by `len` bytes of name.
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return opened_;
}

BlockingFiles::~BlockingFiles() {
    if (master_ >= 0)
        ::close(master_);
    if (watch_ >= 0)
        ::close(watch_);
}

bool BlockingFiles::finishesWithin(std::chrono::milliseconds limit, const std::function<void()>& body) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns at once when the body finished within the limit, and nothing is released.
        if (done.wait_for(lock, limit, [&] { return finished; }))
            return;
        released = true;
        // Hung up once, the terminal gives every reader an end.
        if (master_ >= 0) {
            ::close(master_);
            // Set to -1 so the destructor does not close the descriptor a second time.
            master_ = -1;
        }
        // A FIFO reader waits in open until a writer comes, then reads to
        // the end; every reader that comes along is let through.
        while (!done.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) {
            // A non-blocking write open of a FIFO fails while no reader waits. A success therefore
            // meets a waiting reader, and closing the writer gives that reader its end of file.
            const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
    });
    body();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so the watchdog's wait predicate sees it consistently.
        finished = true;
    }
    done.notify_all();
    // Joined before the locals the watchdog captures by reference go out of scope.
    watchdog.join();
    return !released;
}

}  // namespace testplugins
