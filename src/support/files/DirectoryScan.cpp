/*
 * Wraps opendir and readdir: Next filters entries in one of three matching modes, chosen by the
 * wildcard flag and the pattern's first character. Stat calls stat lazily on the current entry and
 * caches the result until Next moves on.
 */
#include "support/files/DirectoryScan.h"

#include "support/files/WildcardMatch.h"

#include <cstring>

DirectoryScan::DirectoryScan(const char* directory_, const char* pattern_, int wildcard_)
    : patternLength(pattern_ != nullptr ? static_cast<int>(std::strlen(pattern_)) : 0),
      wildcard(wildcard_),
      directory(directory_ != nullptr ? directory_ : ""),
      pattern(pattern_ != nullptr ? pattern_ : ""),
      handle(opendir(directory.c_str())) {}

DirectoryScan::~DirectoryScan() {
    if (handle != nullptr)
        closedir(handle);
}

const char* DirectoryScan::Next(const char** name) {
    // Moving on drops the cached status of the previous entry.
    statCache = nullptr;
    if (handle == nullptr)
        return nullptr;
    while ((entry = readdir(handle)) != nullptr) {
        const char* entryName = entry->d_name;
        const char* result = nullptr;
        if (wildcard != 0) {
            result = WildcardMatch(pattern.c_str(), entryName);
        } else if (pattern.empty() || pattern[0] != '*') {
            if (std::strncmp(entryName, pattern.c_str(), static_cast<size_t>(patternLength)) == 0)
                result = entryName + patternLength;
        } else {
            // "*.txt" gives a suffix of 4, so "a.txt" (length 5) is compared from index 1 and
            // matches; names shorter than the suffix are skipped.
            size_t suffix = pattern.size() - 1;
            size_t length = std::strlen(entryName);
            if (length >= suffix && std::strcmp(entryName + length - suffix, pattern.c_str() + 1) == 0)
                result = entryName;
        }
        if (result != nullptr) {
            if (name != nullptr)
                *name = entryName;
            return result;
        }
    }
    return nullptr;
}

const struct stat* DirectoryScan::Stat() {
    if (statCache != nullptr)
        return statCache;
    // At the end readdir left entry null, so a finished scan has no status.
    if (entry == nullptr)
        return nullptr;
    std::string path = directory + "/" + entry->d_name;
    if (stat(path.c_str(), &statBuffer) != 0)
        return nullptr;
    statCache = &statBuffer;
    return statCache;
}
