#include "platform/SafePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <deque>
#include <vector>

namespace {

// As many links as the kernel follows in one lookup before ELOOP.
constexpr int kMaxLinks = 40;

std::deque<std::string> componentsOf(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

bool ownersOwn(const struct stat& info) { return info.st_uid == 0 || info.st_uid == ::geteuid(); }

bool othersMayWrite(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Whether nobody but this user and root can change which entry `name` of the
// folder `folder` is.
bool lookupIsOwn(const struct stat& folder, const struct stat& entry) {
    if (!ownersOwn(folder))
        return false;
    if (!othersMayWrite(folder))
        return true;
    return (folder.st_mode & S_ISVTX) != 0 && ownersOwn(entry);
}

std::string joined(const std::vector<std::string>& parts) {
    if (parts.empty())
        return "/";
    std::string path;
    for (const std::string& part : parts)
        path += "/" + part;
    return path;
}

std::optional<std::string> linkTarget(const std::string& link, std::size_t size) {
    std::string target(size > 0 ? size + 1 : 256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(link.c_str(), target.data(), target.size());
        if (got < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

bool HasDotComponent(const std::string& path) {
    for (const std::string& part : componentsOf(path))
        if (part == "." || part == "..")
            return true;
    return false;
}

namespace {

// How far a path leads. `missing`: the walk stopped at an entry that does
// not exist, and `path` is the deepest one that does.
struct Walk {
    std::string path;
    bool othersCanChange = false;
    bool missing = false;
};

// Resolves `path` as ResolvePath does; with `stopAtMissing`, a missing entry
// (also the far end of a dangling link) ends the walk where it was instead
// of failing it. The last entry reached is judged by the caller when missing.
std::optional<Walk> walk(const std::string& path, bool stopAtMissing) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::string absolute = path;
    if (absolute.front() != '/') {
        char* here = ::getcwd(nullptr, 0);
        if (!here)
            return std::nullopt;
        absolute = std::string(here) + "/" + absolute;
        ::free(here);
    }
    struct stat root {};
    if (::lstat("/", &root) != 0)
        return std::nullopt;

    Walk result;
    std::deque<std::string> pending = componentsOf(absolute);
    std::vector<std::string> folders;       // the canonical path so far
    std::vector<struct stat> folderInfo;    // of each entry of `folders`
    int links = 0;
    // Whether the last entry reached is a folder (a file may only end the path).
    bool atFolder = true;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (!atFolder)
            return std::nullopt;  // something after a file that is no folder
        if (part == ".")
            continue;
        if (part == "..") {
            if (!folders.empty()) {
                folders.pop_back();
                folderInfo.pop_back();
            }
            continue;
        }
        const struct stat& folder = folderInfo.empty() ? root : folderInfo.back();
        folders.push_back(part);
        const std::string here = joined(folders);
        struct stat entry {};
        if (::lstat(here.c_str(), &entry) != 0) {
            if (!stopAtMissing || errno != ENOENT)
                return std::nullopt;
            folders.pop_back();
            result.path = joined(folders);
            result.missing = true;
            return result;
        }
        if (!lookupIsOwn(folder, entry))
            result.othersCanChange = true;
        if (S_ISLNK(entry.st_mode)) {
            if (++links > kMaxLinks)
                return std::nullopt;
            const std::optional<std::string> target = linkTarget(here, static_cast<std::size_t>(entry.st_size));
            if (!target || target->empty())
                return std::nullopt;
            folders.pop_back();
            if (target->front() == '/') {
                folders.clear();
                folderInfo.clear();
            }
            std::deque<std::string> targetParts = componentsOf(*target);
            pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
            continue;
        }
        folderInfo.push_back(entry);
        atFolder = S_ISDIR(entry.st_mode);
    }
    const struct stat& end = folderInfo.empty() ? root : folderInfo.back();
    if (!ownersOwn(end) || (othersMayWrite(end) && !(S_ISDIR(end.st_mode) && (end.st_mode & S_ISVTX))))
        result.othersCanChange = true;
    result.path = joined(folders);
    return result;
}

}  // namespace

std::optional<ResolvedPath> ResolvePath(const std::string& path) {
    const std::optional<Walk> walked = walk(path, false);
    if (!walked)
        return std::nullopt;
    return ResolvedPath{walked->path, walked->othersCanChange};
}

Place LookAtPlace(const std::string& path) {
    Place place;
    const std::optional<Walk> walked = walk(path, true);
    if (!walked)
        return place;
    if (!walked->missing)
        place.found = walked->path;
    if (walked->othersCanChange)
        return place;
    // The entry there, or the deepest folder on the way when it is missing:
    // whoever may write to it may put a file of theirs at the path, in a
    // sticky folder as well (the sticky bit guards only entries that exist).
    struct stat end {};
    if (::lstat(walked->path.c_str(), &end) != 0)
        return place;
    place.othersCanPlace = !ownersOwn(end) || othersMayWrite(end);
    return place;
}

bool OthersCanPlaceAt(const std::string& path) { return LookAtPlace(path).othersCanPlace; }

bool OnlyOwnCouldPlace(const struct stat& folder, const struct stat& entry) {
    return ownersOwn(entry) && lookupIsOwn(folder, entry);
}
