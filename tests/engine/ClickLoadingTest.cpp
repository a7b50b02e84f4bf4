/*
 * Checks that a new host has loaded 22 click sounds, ClickN_Hard then ClickN_Soft for N from 1 to
 * 11, that names and indexes map both ways, and that setClick and setAccentClick choose sounds by
 * index; a second test appends one found file with loadClick and refuses a missing one.
 */
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

TEST(ClickLoading, LoadsThe22ClickFilesInOrder)
{
    ASSERT_NE(std::getenv("TANDOR_RESOURCES"), nullptr);
    tandorhost host;
    ASSERT_EQ(host.getClickCount(), 22u);
    for (std::uint64_t k = 0; k < 22; ++k) {
        // k = 5 gives 5 / 2 + 1 = 3 and an odd k, so Click3_Soft; k = 21 gives Click11_Soft.
        const std::string expected =
            "Click" + std::to_string(k / 2 + 1) + (k % 2 == 0 ? "_Hard" : "_Soft");
        EXPECT_EQ(host.getClickNameAt(k), expected);
        EXPECT_EQ(host.getClickIndex(expected), k);
        // A few tens of milliseconds of sound, within full scale.
        const ClickSample& click = *host.clicks[k];
        // At 44100 frames a second the bounds are 441 frames (10 ms) and 8820 frames (200 ms).
        EXPECT_GE(click.length(), 441u) << expected;
        EXPECT_LE(click.length(), 44100u / 5) << expected;
        float peak = 0.0f;
        for (float x : click.samples)
            peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.1f) << expected;
        EXPECT_LE(peak, 1.0f) << expected;
    }
    EXPECT_EQ(host.getClickNameAt(5), "Click3_Soft");
    EXPECT_EQ(host.getClickNameAt(22), "");
    // An unknown name gives 0, the same index as Click1_Hard.
    EXPECT_EQ(host.getClickIndex("Click99_Hard"), 0u);

    // Both sounds start as the first click; an index past the list selects none.
    EXPECT_EQ(host.getAccentClickName(), "Click1_Hard");
    EXPECT_EQ(host.getClickName(), "Click1_Hard");
    host.setAccentClick(5);
    host.setClick(21);
    EXPECT_EQ(host.getAccentClickName(), "Click3_Soft");
    EXPECT_EQ(host.getClickName(), "Click11_Soft");
    host.setClick(22);
    EXPECT_EQ(host.getClickName(), "");
    EXPECT_EQ(host.click, nullptr);
}

TEST(ClickLoading, AMissingFileIsSkipped)
{
    tandorhost host;
    const std::string folder = std::string(std::getenv("TANDOR_RESOURCES")) + "/";
    const std::uint64_t before = host.getClickCount();
    // The loaded names stop at Click11, so this one has no file: the count grows only by the next
    // call.
    EXPECT_FALSE(host.loadClick(folder, "Click12_Hard"));
    EXPECT_TRUE(host.loadClick(folder, "Click4_Soft"));
    EXPECT_EQ(host.getClickCount(), before + 1);
    EXPECT_EQ(host.getClickNameAt(before), "Click4_Soft");
}
