// Images of the dynamic loader's cache ("/etc/ld.so.cache") a test writes
// byte by byte, in the layout glibc has written since 2.32 (alone, or after
// the old one), holding exactly the entries the test asks for.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace testplugins {

// An entry: flags (0x0303 for a 64-bit x86 library for glibc), name, path.
using CacheEntry = std::tuple<std::uint32_t, std::string, std::string>;

// The image holding `entries`, after an old part of one entry when
// `withOld`.
std::vector<unsigned char> loaderCacheImage(const std::vector<CacheEntry>& entries, bool withOld);

// Writes that image (without the old part) to `file`; false when it could
// not.
bool writeLoaderCache(const std::string& file, const std::vector<CacheEntry>& entries);

// Writes the 32 bits of `value` at `at` of `image`, least significant first.
void put32(std::vector<unsigned char>& image, std::size_t at, std::uint32_t value);

}  // namespace testplugins
