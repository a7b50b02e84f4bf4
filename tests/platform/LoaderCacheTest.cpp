// The loader's cache of the system's libraries, read as the loader reads it:
// this machine's own cache gives what ldconfig says it holds; images of
// either layout give their entries for this program's kind of library
// only; damaged images give no entry that is not the image's own, and no
// read outside it (this file also runs in the sanitizer build).
#include "platform/LoaderCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

// What `ldconfig -p` lists for 64-bit x86 programs: name and path.
std::vector<std::pair<std::string, std::string>> listedByLdconfig() {
    std::vector<std::pair<std::string, std::string>> listed;
    FILE* out = ::popen("/sbin/ldconfig -p 2>/dev/null", "r");
    if (!out)
        return listed;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text = line;
        const std::size_t kind = text.find(" (libc6,x86-64");
        const std::size_t arrow = text.find(") => ");
        if (kind == std::string::npos || arrow == std::string::npos)
            continue;
        const std::size_t start = text.find_first_not_of(" \t");
        std::string path = text.substr(arrow + 5);
        while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
            path.pop_back();
        listed.emplace_back(text.substr(start, kind - start), path);
    }
    ::pclose(out);
    return listed;
}

void put32(std::vector<unsigned char>& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A cache image: the new layout, after the old one when `withOld`, holding
// `entries` (flags, name, path).
std::vector<unsigned char> cacheImage(const std::vector<std::tuple<std::uint32_t, std::string, std::string>>& entries,
                                      bool withOld) {
    std::vector<unsigned char> image;
    std::size_t start = 0;
    if (withOld) {
        const std::string magic = "ld.so-1.7.0";
        image.assign(16, 0);
        std::copy(magic.begin(), magic.end(), image.begin());
        put32(image, 12, 1);
        image.resize(16 + 12, 0);  // one old entry, never read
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

}  // namespace

TEST(LoaderCache, ThisMachinesCacheGivesWhatLdconfigLists) {
    const LoaderCache cache = LoaderCache::read();
    const auto listed = listedByLdconfig();
    ASSERT_FALSE(listed.empty()) << "ldconfig -p lists nothing";
    for (const auto& [name, path] : listed) {
        const std::vector<std::string> paths = cache.pathsOf(name);
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << name << " " << path;
    }
    EXPECT_FALSE(cache.pathsOf("libc.so.6").empty());
    EXPECT_TRUE(cache.pathsOf("libnothing-of-the-kind.so.1").empty());
}

TEST(LoaderCache, OnlyThisProgramsKindOfLibraryIsTakenFromEitherLayout) {
    for (bool withOld : {false, true}) {
        SCOPED_TRACE(withOld);
        const auto image = cacheImage({{0x0303, "libx.so.1", "/lib/x86_64-linux-gnu/libx.so.1"},
                                       {0x0003, "libx.so.1", "/lib32/libx.so.1"},
                                       {0x0303, "libx.so.1", "/lib/x86_64-linux-gnu/glibc-hwcaps/x86-64-v3/libx.so.1"},
                                       {0x0001, "liby.so.1", "/lib/liby.so.1"}},
                                      withOld);
        const LoaderCache cache = LoaderCache::parse(image.data(), image.size());
        EXPECT_EQ(cache.pathsOf("libx.so.1"),
                  (std::vector<std::string>{"/lib/x86_64-linux-gnu/libx.so.1",
                                            "/lib/x86_64-linux-gnu/glibc-hwcaps/x86-64-v3/libx.so.1"}));
        EXPECT_TRUE(cache.pathsOf("liby.so.1").empty());
    }
}

TEST(LoaderCache, DamagedImagesGiveNothingOfTheirOwnMaking) {
    const auto image = cacheImage({{0x0303, "libx.so.1", "/lib/libx.so.1"}}, false);
    // Cut anywhere: every entry read is whole, or none.
    for (std::size_t size = 0; size < image.size(); ++size) {
        const LoaderCache cache = LoaderCache::parse(image.data(), size);
        const std::vector<std::string> paths = cache.pathsOf("libx.so.1");
        EXPECT_TRUE(paths.empty() || paths == std::vector<std::string>{"/lib/libx.so.1"}) << size;
    }
    // A count far past the end, string offsets past the end, a big-endian
    // header, an old part that claims more entries than the file holds.
    std::vector<unsigned char> counted = image;
    put32(counted, 20, 0xffffffffu);
    EXPECT_TRUE(LoaderCache::parse(counted.data(), counted.size()).empty());
    std::vector<unsigned char> offsets = image;
    put32(offsets, 48 + 4, 0xfffffff0u);
    put32(offsets, 48 + 8, static_cast<std::uint32_t>(image.size()));
    EXPECT_TRUE(LoaderCache::parse(offsets.data(), offsets.size()).empty());
    std::vector<unsigned char> bigEndian = image;
    bigEndian[28] = 3;
    EXPECT_TRUE(LoaderCache::parse(bigEndian.data(), bigEndian.size()).empty());
    std::vector<unsigned char> old = cacheImage({{0x0303, "libx.so.1", "/lib/libx.so.1"}}, true);
    put32(old, 12, 0x10000000u);
    EXPECT_TRUE(LoaderCache::parse(old.data(), old.size()).empty());
    EXPECT_TRUE(LoaderCache::parse(nullptr, 100).empty());
    // A file that is no cache at all, and one that is missing.
    EXPECT_TRUE(LoaderCache::read("/etc/hostname").empty());
    EXPECT_TRUE(LoaderCache::read("/nonexistent/ld.so.cache").empty());
}
