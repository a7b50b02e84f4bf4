/*
 * Reads the shipped udev rules file and requires every line that is neither blank nor a comment to
 * have one exact hidraw rule shape granting uaccess to a vendor and product pair. Each pair must
 * pass isSupportedDrumKit, and the pairs together must be the three supported kits.
 */
#include "engine/drumkit/DrumKitPass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace {

// The shipped udev rule must open exactly the kits the program serves.
TEST(DrumKitUdevRule, GrantsAccessToEverySupportedKitAndNoOther)
{
    // TANDOR_RESOURCES when the test runner sets it, else the source tree's.
    const char* env = std::getenv("TANDOR_RESOURCES");
    // Three parents of this file's path climb from tests/engine to the source tree's root.
    const std::string resources =
        env ? env : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources";
    std::ifstream in(resources + "/udev/70-tandor-drumkits.rules");
    ASSERT_TRUE(in);

    // The pattern is anchored to the whole line and takes only four lowercase hex digits, so
    // uppercase hex or an extra attribute fails the assertion.
    const std::regex rule(
        R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re");
    std::set<std::pair<unsigned, unsigned>> kits;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, rule)) << line;
        const unsigned vendor = std::stoul(m[1].str(), nullptr, 16);
        const unsigned product = std::stoul(m[2].str(), nullptr, 16);
        EXPECT_TRUE(isSupportedDrumKit(static_cast<uint16_t>(vendor), static_cast<uint16_t>(product))) << line;
        kits.emplace(vendor, product);
    }
    // A set drops repeats, so a duplicated line still passes while a missing or extra kit fails.
    EXPECT_EQ(kits, (std::set<std::pair<unsigned, unsigned>>{{0x12BA, 0x0120}, {0x12BA, 0x0210}, {0x1BAD, 0x0005}}));
}

} // namespace
