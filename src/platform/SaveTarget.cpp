#include "platform/SaveTarget.h"

#include "platform/SafePath.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>

namespace {

// As many links as the kernel follows in one lookup before ELOOP.
constexpr int kMaxLinks = 40;

std::deque<std::string> namesOf(const std::string& path) {
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

std::string failure(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

int openPathOnly(int at, const char* name) {
    return ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The text of the link `name` in `folder`.
bool readLink(int folder, const std::string& name, std::size_t size, std::string& target) {
    target.assign(size > 0 ? size + 1 : 256, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (got < 0)
            return false;
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return true;
        }
        target.resize(target.size() * 2);
    }
}

// A name beside `name` that nobody can guess.
bool temporaryName(const std::string& name, std::string& temporary) {
    unsigned char random[8];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    temporary = name + ".saving-";
    for (unsigned char byte : random) {
        temporary += kDigits[byte >> 4];
        temporary += kDigits[byte & 15];
    }
    return true;
}

std::function<void(int, const std::string&)>& openSeam() {
    static std::function<void(int, const std::string&)> seam;
    return seam;
}

}  // namespace

void SetOpenRegularSeam(std::function<void(int folder, const std::string& name)> seam) {
    openSeam() = std::move(seam);
}

SaveTarget::~SaveTarget() { setFolder(-1); }

void SaveTarget::setFolder(int fd) {
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = fd;
}

int SaveTarget::openFolder() const { return ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int SaveTarget::openRegular(int flags, mode_t mode, std::string& why) const {
    const bool create = (flags & O_CREAT) != 0;
    // O_NONBLOCK and O_NOCTTY only matter should the checks below be
    // outrun: what is opened then is still never waited on nor made ours.
    flags = (flags & ~(O_CREAT | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct stat looked {};
    const bool missing = ::fstatat(folder_, name_.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0;
    const int lookError = errno;
    if (openSeam())
        openSeam()(folder_, name_);
    if (missing) {
        errno = lookError;
        if (errno != ENOENT || !create) {
            why = failure("Cannot look at", path_);
            return -1;
        }
        // O_EXCL: whatever took the name meanwhile is not opened.
        const int fd = ::openat(folder_, name_.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd < 0)
            why = failure("Cannot create", path_);
        return fd;
    }
    if (!S_ISREG(looked.st_mode)) {
        errno = S_ISDIR(looked.st_mode) ? EISDIR : EINVAL;
        why = "Not a regular file \"" + path_ + "\"";
        return -1;
    }
    // Another user's file, even one the user may write, is theirs to read
    // and to change at any time: a log or settings written into it would be
    // theirs, and settings read from it would be their choice.
    if (looked.st_uid != ::geteuid()) {
        errno = EPERM;
        why = "Another user's file \"" + path_ + "\"";
        return -1;
    }
    const int fd = ::openat(folder_, name_.c_str(), flags);
    if (fd < 0) {
        why = failure("Cannot open", path_);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != looked.st_dev ||
        info.st_ino != looked.st_ino) {
        ::close(fd);
        errno = ESTALE;
        why = failure("Another file took the name", path_);
        return -1;
    }
    return fd;
}

int SaveTarget::createTemporary(std::string& temporary, std::string& why) const {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!temporaryName(name_, temporary)) {
            why = failure("Cannot make a temporary name for", path_);
            return -1;
        }
        // 0600: in a folder the group may write, a member who opened it
        // before it is complete could change it later.
        const int fd =
            ::openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    why = failure("Cannot create", temporary);
    return -1;
}

bool SaveTarget::find(const std::string& path, std::string& why) {
    name_.clear();
    path_ = path;
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = ENOENT;
        why = failure("No file name in", path);
        return false;
    }
    setFolder(openPathOnly(AT_FDCWD, path.front() == '/' ? "/" : "."));
    if (folder_ < 0) {
        why = failure("Cannot look up", path);
        return false;
    }
    std::deque<std::string> pending = namesOf(path);
    // A name followed by a slash must be a folder, which is no project.
    bool mustBeFolder = path.back() == '/';
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (last && (mustBeFolder || part == "." || part == "..")) {
            errno = EISDIR;
            why = failure("Not a file", path);
            return false;
        }
        if (part == ".")
            continue;
        struct stat entry {};
        if (::fstatat(folder_, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                name_ = part;  // a new file
                return true;
            }
            why = failure("Cannot look up \"" + part + "\" on the way to", path);
            return false;
        }
        if (S_ISLNK(entry.st_mode)) {
            struct stat folderInfo {};
            if (::fstat(folder_, &folderInfo) != 0) {
                why = failure("Cannot read the folder of \"" + part + "\" on the way to", path);
                return false;
            }
            // Nobody else can change the entry either, so the link read
            // below is the one judged here.
            if (!OnlyOwnCouldPlace(folderInfo, entry)) {
                errno = EPERM;
                why = failure("Another user could have placed the link \"" + part + "\" on the way to", path);
                return false;
            }
            std::string target;
            if (++links > kMaxLinks) {
                errno = ELOOP;
                why = failure("Too many links on the way to", path);
                return false;
            }
            const bool read = readLink(folder_, part, static_cast<std::size_t>(entry.st_size), target);
            if (!read || target.empty()) {
                if (read)
                    errno = ENOENT;
                why = failure("Cannot read the link \"" + part + "\" on the way to", path);
                return false;
            }
            if (target.front() == '/')
                setFolder(openPathOnly(AT_FDCWD, "/"));
            if (folder_ < 0) {
                why = failure("Cannot look up", path);
                return false;
            }
            std::deque<std::string> targetNames = namesOf(target);
            pending.insert(pending.begin(), targetNames.begin(), targetNames.end());
            if (last)
                mustBeFolder = target.back() == '/' || targetNames.empty();
            continue;
        }
        if (last) {
            name_ = part;
            return true;
        }
        if (!S_ISDIR(entry.st_mode)) {
            errno = ENOTDIR;
            why = failure("\"" + part + "\" is no folder on the way to", path);
            return false;
        }
        // No link is followed here: an entry changed into one since the
        // look-up above is refused.
        setFolder(openPathOnly(folder_, part.c_str()));
        if (folder_ < 0) {
            why = failure("Cannot open the folder \"" + part + "\" on the way to", path);
            return false;
        }
    }
    errno = EISDIR;
    why = failure("Not a file", path);
    return false;
}
