#include "support/files/FileLock.h"

#include "platform/SaveTarget.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0)
        close(fd_);
}

bool FileLock::Lock(const std::string& path, unsigned mode) {
    if (fd_ >= 0)
        return false;
    SaveTarget target;
    std::string why;
    if (!target.find(path, why))
        return false;
    const int fd = target.openRegular(O_RDWR | O_CREAT, static_cast<mode_t>(mode), why);
    if (fd < 0)
        return false;
    int result;
    do {
        result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}
