/*
 * Takes an exclusive flock on a lock file by polling with non-blocking tries, so the caller's
 * deadline bounds the wait. The file is opened through SaveTarget, and fd_ keeps the descriptor
 * only once the lock is held; each failure path closes it.
 */
#include "support/files/FileLock.h"

#include "platform/SaveTarget.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// The pauses between tries grow from the first to the longest: a lock held
// for a moment's write is taken soon after, one held long costs few tries.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};

}  // namespace

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0)
        close(fd_);
}

bool FileLock::Lock(const std::string& path, unsigned mode, std::chrono::milliseconds wait, std::string& why) {
    if (fd_ >= 0) {
        why = "The lock \"" + path + "\" is asked for twice";
        return false;
    }
    SaveTarget target;
    if (!target.find(path, why))
        return false;
    const int fd = target.openRegular(O_RDWR | O_CREAT, static_cast<mode_t>(mode), why);
    if (fd < 0)
        return false;
    using Clock = std::chrono::steady_clock;
    // With a wait of zero the deadline is now, so one failed try ends the loop.
    const Clock::time_point deadline = Clock::now() + wait;
    std::chrono::milliseconds pause = kFirstPause;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        // A try interrupted by a signal is made again at once, with no pause.
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            why = "Cannot lock \"" + path + "\": " + std::strerror(errno);
            close(fd);
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        // Each sleep is cut to the time left, and the pause doubles up to 50 ms: 1, 2, 4, 8, 16,
        // 32, 50, 50 ms.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
    close(fd);
    why = wait.count() > 0 ? "Another program held the lock \"" + path + "\" past the wait"
                           : "Another program holds the lock \"" + path + "\"";
    // errno is set last so the caller sees EWOULDBLOCK, whatever the calls since the failed flock
    // left in it.
    errno = EWOULDBLOCK;
    return false;
}
