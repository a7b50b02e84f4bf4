/*
 * Builds images of the loader's cache in memory and writes them to a file. loaderCacheImage can
 * start with an old-format part holding one blank entry, padded to a multiple of 8 bytes. It then
 * lays out the new-format header, a fixed 24-byte record per entry and, after those records, the
 * entries' strings. put32 writes every integer field least significant byte first, and
 * writeLoaderCache writes the image without the old part.
 */
#include "common/CraftedCache.h"

#include <algorithm>
#include <fstream>

namespace testplugins {

// Example: 0x01020304 becomes bytes 04 03 02 01 at at..at+3; the caller must already have sized
// the image to hold them.
void put32(std::vector<unsigned char>& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

std::vector<unsigned char> loaderCacheImage(const std::vector<CacheEntry>& entries, bool withOld) {
    std::vector<unsigned char> image;
    std::size_t start = 0;
    if (withOld) {
        const std::string magic = "ld.so-1.7.0";
        image.assign(16, 0);
        std::copy(magic.begin(), magic.end(), image.begin());
        put32(image, 12, 1);
        image.resize(16 + 12, 0);  // one old entry, never read
        // The 16-byte header plus 12 bytes is 28, rounded up to 32, so the new part starts on an
        // 8-byte boundary.
        image.resize((image.size() + 7) & ~std::size_t{7}, 0);
        start = image.size();
    }
    const std::string magic = "glibc-ld.so.cache1.1";
    image.resize(start + 48 + 24 * entries.size(), 0);
    std::copy(magic.begin(), magic.end(), image.begin() + static_cast<std::ptrdiff_t>(start));
    put32(image, start + 20, static_cast<std::uint32_t>(entries.size()));
    image[start + 28] = 2;  // little-endian
    std::size_t at = start + 48;
    for (const auto& [flags, name, path] : entries) {
        put32(image, at, flags);
        // String offsets count from the new part's header, not from the file's start, so the
        // 32-byte old part is not included in them.
        put32(image, at + 4, static_cast<std::uint32_t>(image.size() - start));
        image.insert(image.end(), name.begin(), name.end());
        image.push_back(0);
        put32(image, at + 8, static_cast<std::uint32_t>(image.size() - start));
        image.insert(image.end(), path.begin(), path.end());
        image.push_back(0);
        at += 24;
    }
    return image;
}

bool writeLoaderCache(const std::string& file, const std::vector<CacheEntry>& entries) {
    const std::vector<unsigned char> image = loaderCacheImage(entries, false);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace testplugins
