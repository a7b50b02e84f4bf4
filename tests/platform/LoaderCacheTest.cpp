// The loader's cache of the system's libraries, read as the loader reads it:
// this machine's own cache gives what ldconfig says it holds; images of
// either layout give their entries for this program's kind of library
// only; damaged images give no entry that is not the image's own, and no
// read outside it (this file also runs in the sanitizer build).
#include "common/CraftedCache.h"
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
        const auto image = testplugins::loaderCacheImage({{0x0303, "libx.so.1", "/lib/x86_64-linux-gnu/libx.so.1"},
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
    const auto image = testplugins::loaderCacheImage({{0x0303, "libx.so.1", "/lib/libx.so.1"}}, false);
    // Cut anywhere: every entry read is whole, or none.
    for (std::size_t size = 0; size < image.size(); ++size) {
        const LoaderCache cache = LoaderCache::parse(image.data(), size);
        const std::vector<std::string> paths = cache.pathsOf("libx.so.1");
        EXPECT_TRUE(paths.empty() || paths == std::vector<std::string>{"/lib/libx.so.1"}) << size;
    }
    // A count far past the end, string offsets past the end, a big-endian
    // header, an old part that claims more entries than the file holds.
    std::vector<unsigned char> counted = image;
    testplugins::put32(counted, 20, 0xffffffffu);
    EXPECT_TRUE(LoaderCache::parse(counted.data(), counted.size()).empty());
    std::vector<unsigned char> offsets = image;
    testplugins::put32(offsets, 48 + 4, 0xfffffff0u);
    testplugins::put32(offsets, 48 + 8, static_cast<std::uint32_t>(image.size()));
    EXPECT_TRUE(LoaderCache::parse(offsets.data(), offsets.size()).empty());
    std::vector<unsigned char> bigEndian = image;
    bigEndian[28] = 3;
    EXPECT_TRUE(LoaderCache::parse(bigEndian.data(), bigEndian.size()).empty());
    std::vector<unsigned char> old = testplugins::loaderCacheImage({{0x0303, "libx.so.1", "/lib/libx.so.1"}}, true);
    testplugins::put32(old, 12, 0x10000000u);
    EXPECT_TRUE(LoaderCache::parse(old.data(), old.size()).empty());
    EXPECT_TRUE(LoaderCache::parse(nullptr, 100).empty());
    // A file that is no cache at all, and one that is missing.
    EXPECT_TRUE(LoaderCache::read("/etc/hostname").empty());
    EXPECT_TRUE(LoaderCache::read("/nonexistent/ld.so.cache").empty());
}
