// The dynamic loader's cache of where the system's libraries lie
// ("/etc/ld.so.cache", written by ldconfig), read as this program's loader
// reads it for a library name that no search folder holds. Only the format
// glibc has written since 2.32 ("glibc-ld.so.cache1.1", alone or after the
// old "ld.so-1.7.0" part) is read; a file of any other form is an empty
// cache. Nothing read from the file is trusted: every count, offset and
// length is checked against the file's size and fixed caps. Any thread; no
// shared state.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class LoaderCache {
public:
    // The cache in `file`, opened only when it is a regular file (see
    // OpenRegularFile); empty when it is missing, too large or malformed.
    static LoaderCache read(const std::string& file = "/etc/ld.so.cache");
    // The same for a cache image held in memory (`size` bytes at `data`).
    static LoaderCache parse(const unsigned char* data, std::size_t size);

    // The paths the cache gives for the library `name` for a 64-bit x86
    // program, in cache order (one per glibc-hwcaps level it was built for,
    // then the plain one); the loader takes the first its processor can run.
    std::vector<std::string> pathsOf(const std::string& name) const;
    bool empty() const { return entries_.empty(); }

private:
    std::multimap<std::string, std::string> entries_;
};
