/*
 * Opens a path for reading only when lstat shows a regular file, and returns the descriptor only
 * when its fstat matches that file.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

int OpenRegularFile(const std::string& file, struct stat& info) {
    if (file.find('\0') != std::string::npos)
        return -1;
    struct stat looked {};
    if (::lstat(file.c_str(), &looked) != 0 || !S_ISREG(looked.st_mode))
        return -1;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Device and inode must match the lstat, or the swapped-in file is closed.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != looked.st_dev ||
        info.st_ino != looked.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}
