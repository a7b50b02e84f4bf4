// An exclusive advisory lock (flock) on a lock file, held from a successful
// Lock until the object goes. Processes that lock the same lock file take
// turns, which is what a read-modify-write of a shared file needs; the file
// being rewritten cannot carry the lock itself, since a rewrite replaces it.
#pragma once

#include <string>

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens `path` (created with `mode` when missing) and waits until the
    // lock is ours. The path is looked up as SaveTarget does (no link
    // another user could have placed is followed) and only a regular file
    // is opened. False when the file cannot be opened or locked. Any
    // thread; one Lock per object.
    bool Lock(const std::string& path, unsigned mode);

private:
    int fd_ = -1;
};
