#include "app/project/ReplaceFile.h"

#include "platform/SaveTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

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

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::function<void(ReplaceFileStage, int, const std::string&)>& seam() {
    static std::function<void(ReplaceFileStage, int, const std::string&)> hook;
    return hook;
}

void atStage(ReplaceFileStage stage, int folder, const std::string& temporary) {
    if (seam())
        seam()(stage, folder, temporary);
}

// The process's file-creation mask. umask(2) reads it only by setting it,
// and a mask set and put back meanwhile would widen or narrow the files
// other threads create in between.
std::optional<mode_t> currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0)
            continue;
        try {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The final mode of the file a save writes. A set-user-ID or set-group-ID
// bit kept from another user's file would hand them a program that runs as
// this user (they may write it through a shared mapping, which keeps the
// bit), so only the permission bits stay.
std::optional<mode_t> finalMode(bool existed, const struct stat& old) {
    if (existed)
        return old.st_mode & 0777;
    if (const std::optional<mode_t> mask = currentUmask())
        return 0666 & ~*mask;
    return std::nullopt;
}

}  // namespace

void SetReplaceFileSeam(std::function<void(ReplaceFileStage, int folder, const std::string& temporary)> hook) {
    seam() = std::move(hook);
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string& why) {
    SaveTarget target;
    if (!target.find(path, why))
        return false;
    const int folder = target.folder();
    const std::string& name = target.name();
    atStage(ReplaceFileStage::LookedUp, folder, {});
    // Opening the existing file for writing is the permission check: a
    // read-only file ends the save here. No O_TRUNC, so nothing is lost yet;
    // O_NOFOLLOW, so a link put there since the look-up is refused;
    // O_NONBLOCK, so a pipe or a device never holds the GUI.
    Descriptor existing(::openat(folder, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (existing.get() < 0 && errno != ENOENT) {
        why = failure("Cannot open", path);
        return false;
    }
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
    }

    std::string temporary;
    const int fd = target.createTemporary(temporary, why);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    if (!ok)
        why = failure("Cannot write", temporary);
    if (ok)
        atStage(ReplaceFileStage::Written, folder, temporary);
    // A replaced file keeps its group, so that the others sharing a folder
    // can still write it, when the user belongs to that group (EPERM when
    // not); the group first, as a change of group may clear mode bits.
    if (ok && existed && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
        why = failure("Cannot set the group of", temporary);
        ok = false;
    }
    // Without a mask to go by, a new file stays the user's alone.
    const std::optional<mode_t> mode = finalMode(existed, old);
    if (ok && mode && ::fchmod(fd, *mode) != 0) {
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
    if (ok)
        atStage(ReplaceFileStage::Renaming, folder, temporary);
    // The name must still be the file that was opened (rename replaces the
    // entry itself): a file moved or deleted meanwhile is not replaced by
    // whatever took its name.
    if (ok && existed) {
        struct stat now {};
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
            why = failure("Cannot find", path);
            ok = false;
        } else if (!sameFile(now, old)) {
            errno = ESTALE;
            why = failure("Another file took the name", path);
            ok = false;
        }
    }
    if (ok && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        why = failure("Cannot rename over", path);
        ok = false;
    }
    if (!ok) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    // The new name is made durable with its folder; the file is complete
    // whatever this gives.
    const int readable = target.openFolder();
    if (readable >= 0) {
        ::fsync(readable);
        ::close(readable);
    }
    return true;
}
