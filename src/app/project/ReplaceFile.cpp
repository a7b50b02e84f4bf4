#include "app/project/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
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

// Closes on every path out of the save.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false (errno set) when the close reports an error.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The path of the file `fd` was opened on, as the kernel names it.
bool pathOf(int fd, std::string& path) {
    char name[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), name, sizeof name);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof name || name[0] != '/') {
        if (length >= 0)
            errno = ENAMETOOLONG;
        return false;
    }
    path.assign(name, static_cast<std::size_t>(length));
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
    // Opening the existing file for writing is the permission check: a
    // read-only file, or another user's link in a sticky folder that the
    // kernel will not follow, ends the save here. No O_NOFOLLOW, so a link of
    // the user's own still names the file it points to; no O_TRUNC, so
    // nothing is lost yet; O_NONBLOCK, so a pipe or a device never holds the
    // GUI.
    Descriptor existing(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (existing.get() < 0 && errno != ENOENT) {
        why = failure("Cannot open", path);
        return false;
    }
    std::string target = path;
    struct stat old {};
    const bool existed = existing.get() >= 0;
    if (existed) {
        if (::fstat(existing.get(), &old) != 0) {
            why = failure("Cannot read the state of", path);
            return false;
        }
        if (S_ISFIFO(old.st_mode) || S_ISDIR(old.st_mode) || S_ISSOCK(old.st_mode)) {
            // Nothing a project could be read back from.
            errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
            why = failure("Not a file", path);
            return false;
        }
        if (!S_ISREG(old.st_mode)) {
            // A device cannot be replaced: it gets the bytes in place.
            if (!writeAll(existing.get(), bytes)) {
                why = failure("Cannot write", path);
                return false;
            }
            if (!existing.close()) {
                why = failure("Cannot close", path);
                return false;
            }
            return true;
        }
        // The file that was opened is the one replaced, wherever the link
        // that reached it points by now.
        if (!pathOf(existing.get(), target)) {
            why = failure("Cannot find the file opened as", path);
            return false;
        }
    }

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
    // The name must still be the file that was opened (rename replaces the
    // entry itself, so lstat): a file moved or deleted meanwhile is not
    // replaced by whatever took its name.
    if (ok && existed) {
        struct stat now {};
        if (::lstat(target.c_str(), &now) != 0) {
            why = failure("Cannot find", target);
            ok = false;
        } else if (!sameFile(now, old)) {
            errno = ESTALE;
            why = failure("Another file took the name", target);
            ok = false;
        }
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
