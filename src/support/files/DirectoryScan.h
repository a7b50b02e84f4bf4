// Iterates over the entries of a directory whose names match a pattern,
// with a cached status of the current entry. One thread at a time.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>

class DirectoryScan {
public:
    // Opens `directory`. With `wildcard` set the pattern is matched with
    // WildcardMatch; otherwise it is a name prefix, or "*" followed by a
    // name suffix. A directory that cannot be opened gives a scan that ends
    // at once.
    DirectoryScan(const char* directory, const char* pattern, int wildcard);
    DirectoryScan(const DirectoryScan&) = delete;
    DirectoryScan& operator=(const DirectoryScan&) = delete;
    ~DirectoryScan();

    // The next matching entry ("." and ".." included): a pointer into its
    // name (past a prefix pattern; the whole name for a suffix pattern; the
    // WildcardMatch result with a wildcard), or null at the end. `name`,
    // when given, receives the whole name. Valid until the next call.
    const char* Next(const char** name = nullptr);
    // The status of the current entry, or null when stat fails or there is
    // no current entry.
    const struct stat* Stat();

private:
    int patternLength;
    int wildcard;
    std::string directory;
    std::string pattern;
    DIR* handle;
    struct dirent* entry = nullptr;
    struct stat* statCache = nullptr;
    struct stat statBuffer {};
};
