// An exclusive advisory lock (flock) on a lock file, held from a successful
// Lock until the object goes. Processes that lock the same lock file take
// turns, which is what a read-modify-write of a shared file needs; the file
// being rewritten cannot carry the lock itself, since a rewrite replaces it.
// The lock is never waited for in the kernel: a program that holds it and
// never lets go (stopped, hung) costs a caller its wait and no more.
#pragma once

#include <chrono>
#include <string>

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens `path` (created with `mode` when missing) and takes the lock,
    // trying again, with pauses, for up to `wait` while another holds it
    // (one try for a wait of zero). The path is looked up as SaveTarget
    // does (no link another user could have placed is followed) and only a
    // regular file of this user's own is opened. False, with `why` saying
    // what failed, when the file cannot be opened or the lock not taken in
    // time (errno EWOULDBLOCK then). Any thread; one Lock per object.
    bool Lock(const std::string& path, unsigned mode, std::chrono::milliseconds wait, std::string& why);

private:
    int fd_ = -1;
};
