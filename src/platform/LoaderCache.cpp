#include "platform/LoaderCache.h"

#include "platform/RegularFile.h"
#include "platform/SafePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// Far above any real cache (Debian's is about 50 KB for 800 libraries).
constexpr std::uint64_t kMaxCacheBytes = 64 << 20;
constexpr std::size_t kMaxNameLength = 4096;

constexpr char kOldMagic[] = "ld.so-1.7.0";        // without its NUL
constexpr char kNewMagic[] = "glibc-ld.so.cache1.1";
constexpr std::size_t kOldHeaderSize = 16;         // magic, padding, entry count
constexpr std::size_t kOldEntrySize = 12;          // flags, key, value
constexpr std::size_t kNewHeaderSize = 48;
constexpr std::size_t kNewEntrySize = 24;          // flags, key, value, OS version, hwcap
// An ELF library for glibc (FLAG_ELF_LIBC6) built for x86-64
// (FLAG_X8664_LIB64): the only entries this program's loader takes.
constexpr std::int32_t kX8664Libc6 = 0x0303;
// The header's byte order field (flags & 3): not set, or little-endian.
constexpr std::uint8_t kEndianMask = 3;
constexpr std::uint8_t kEndianUnset = 0;
constexpr std::uint8_t kEndianLittle = 2;

std::uint32_t little32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The zero-terminated text at `offset` of the image, at most kMaxNameLength
// long; nothing when it does not end inside the image.
std::optional<std::string> textAt(const unsigned char* data, std::size_t size, std::uint64_t offset) {
    if (offset >= size)
        return std::nullopt;
    const std::size_t room = size - static_cast<std::size_t>(offset);
    const void* end = std::memchr(data + offset, '\0', room < kMaxNameLength ? room : kMaxNameLength);
    if (!end)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(data + offset);
    return std::string(text, static_cast<const char*>(end));
}

}  // namespace

LoaderCache LoaderCache::parse(const unsigned char* data, std::size_t size) {
    LoaderCache cache;
    if (!data)
        return cache;
    // The new part stands first, or follows the old one, aligned to 8 bytes.
    std::size_t start = 0;
    if (size >= kOldHeaderSize && std::memcmp(data, kOldMagic, sizeof kOldMagic - 1) == 0) {
        const std::uint64_t oldEntries = little32(data + 12);
        const std::uint64_t oldEnd = kOldHeaderSize + oldEntries * kOldEntrySize;
        if (oldEnd > size)
            return cache;
        start = static_cast<std::size_t>((oldEnd + 7) & ~std::uint64_t{7});
    }
    if (start > size || size - start < kNewHeaderSize ||
        std::memcmp(data + start, kNewMagic, sizeof kNewMagic - 1) != 0)
        return cache;
    const unsigned char* header = data + start;
    const std::uint8_t endian = header[28] & kEndianMask;
    if (endian != kEndianUnset && endian != kEndianLittle)
        return cache;
    const std::uint64_t entries = little32(header + 20);
    // Offsets of the strings count from the start of the new part.
    const unsigned char* part = header;
    const std::size_t partSize = size - start;
    if (entries > (partSize - kNewHeaderSize) / kNewEntrySize)
        return cache;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const unsigned char* entry = part + kNewHeaderSize + i * kNewEntrySize;
        if (static_cast<std::int32_t>(little32(entry)) != kX8664Libc6)
            continue;
        const std::optional<std::string> key = textAt(part, partSize, little32(entry + 4));
        const std::optional<std::string> value = textAt(part, partSize, little32(entry + 8));
        if (key && value)
            cache.entries_.emplace(*key, *value);
    }
    return cache;
}

LoaderCache LoaderCache::read(const std::string& file) {
    const std::optional<ResolvedPath> resolved = ResolvePath(file);
    if (!resolved)
        return LoaderCache();
    struct stat info {};
    const int fd = OpenRegularFile(resolved->path, info);
    if (fd < 0)
        return LoaderCache();
    std::string bytes;
    if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) <= kMaxCacheBytes) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::vector<std::string> LoaderCache::pathsOf(const std::string& name) const {
    std::vector<std::string> paths;
    const auto [first, last] = entries_.equal_range(name);
    for (auto it = first; it != last; ++it)
        paths.push_back(it->second);
    return paths;
}
