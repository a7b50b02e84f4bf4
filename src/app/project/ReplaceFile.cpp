#include "app/project/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string failure(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool writeInPlace(const std::string& path, std::string_view bytes, std::string& why) {
    // Non-blocking: a device that is not ready fails the save instead of
    // holding the GUI.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = failure("Cannot open", path);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (!ok)
        why = failure("Cannot write", path);
    if (::close(fd) != 0 && ok) {
        why = failure("Cannot close", path);
        ok = false;
    }
    return ok;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string& why) {
    // A link is followed, so that the file it names is the one replaced and
    // the link stays.
    std::string target = path;
    struct stat old {};
    bool existed = ::lstat(path.c_str(), &old) == 0;
    if (existed && S_ISLNK(old.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved != nullptr) {
            target = resolved;
            std::free(resolved);
        }
        existed = ::stat(target.c_str(), &old) == 0;
    }
    if (existed && (S_ISFIFO(old.st_mode) || S_ISDIR(old.st_mode) || S_ISSOCK(old.st_mode))) {
        // Nothing a project could be read back from; a pipe would also hold
        // the save until someone reads it.
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        why = failure("Not a file", target);
        return false;
    }
    if (existed && !S_ISREG(old.st_mode))
        return writeInPlace(target, bytes, why);

    static std::atomic<unsigned> serial{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        // 0666 less the umask: what a new file of the program gets.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        why = failure("Cannot create", temporary);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (!ok)
        why = failure("Cannot write", temporary);
    // A replaced file keeps its permissions.
    if (ok && existed && ::fchmod(fd, old.st_mode & 07777) != 0) {
        why = failure("Cannot set the permissions of", temporary);
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        why = failure("Cannot sync", temporary);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        why = failure("Cannot close", temporary);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        why = failure("Cannot rename over", target);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name is made durable with its folder; the file is complete
    // whatever this gives.
    int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
