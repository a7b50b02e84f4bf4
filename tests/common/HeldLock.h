// A lock file held as another program holds it: through an open file of
// its own, since a flock lock belongs to the open file, not the process.
// Tests of the preference store's lock hold it, let it go and hold it
// again around the program's writes.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace testplugins {

class HeldLock {
public:
    // Opens the existing lock file `path` and locks it at once.
    explicit HeldLock(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
    }
    // Closing the file lets the lock go.
    ~HeldLock() {
        if (fd >= 0)
            close(fd);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd;
};

}  // namespace testplugins
