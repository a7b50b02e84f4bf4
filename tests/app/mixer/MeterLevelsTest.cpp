// The meter law and the clip lamps of a strip's level store, and the store
// shared between an audio-like thread and a refreshing reader.
#include "app/mixer/MeterLevels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

TEST(MeterLevels, PeaksFollowTheMeterLaw) {
    struct Case {
        float peak;
        float level;
        bool clip;
    } cases[] = {
        {1.0f, 1.0f, false},       {0.1f, 0.75f, false},  {0.01f, 0.5f, false},
        {0.0001f, 0.0f, false},    {0.00001f, -0.25f, false},
        {1.5f, 1.0f, true},        {std::numeric_limits<float>::infinity(), 1.0f, true},
    };
    for (const Case& c : cases) {
        MeterLevels levels;
        levels.setLevels(c.peak, c.peak);
        EXPECT_NEAR(levels.left(), c.level, 1e-6f) << c.peak;
        EXPECT_NEAR(levels.right(), c.level, 1e-6f) << c.peak;
        EXPECT_EQ(levels.clipLeft(), c.clip) << c.peak;
        EXPECT_EQ(levels.clipRight(), c.clip) << c.peak;
    }
}

TEST(MeterLevels, SilenceHalvesTheBarAndLampsStayUntilReset) {
    MeterLevels levels;
    levels.setLevels(1.5f, 1.0f);
    EXPECT_TRUE(levels.clipLeft());
    EXPECT_FALSE(levels.clipRight());
    const float expected[] = {0.5f, 0.25f, 0.125f, 0.0625f};
    for (float level : expected) {
        levels.setLevels(0.0f, -0.3f);
        EXPECT_FLOAT_EQ(levels.left(), level);
        EXPECT_FLOAT_EQ(levels.right(), level);
    }
    EXPECT_TRUE(levels.clipLeft());
    levels.resetClip();
    EXPECT_FALSE(levels.clipLeft());
    EXPECT_FALSE(levels.clipRight());
}

TEST(MeterLevels, NaNPeaksCountAsSilence) {
    MeterLevels levels;
    levels.setLevels(1.0f, 1.0f);
    levels.setLevels(std::nanf(""), std::nanf(""));
    EXPECT_FLOAT_EQ(levels.left(), 0.5f);
    EXPECT_FALSE(levels.clipLeft());
}

TEST(MeterLevels, StereoStripAddsItsTwoOutputs) {
    MeterLevels levels;
    levels.saveFirst(0.5f, 0.0f);
    EXPECT_EQ(levels.left(), 0.0f);  // nothing shown until the second output
    levels.addSecond(0.5f, 0.01f);
    EXPECT_FLOAT_EQ(levels.left(), 1.0f);
    EXPECT_FALSE(levels.clipLeft());
    EXPECT_FLOAT_EQ(levels.right(), 0.5f);
    levels.saveFirst(0.8f, 0.0f);
    levels.addSecond(0.8f, 0.0f);
    EXPECT_TRUE(levels.clipLeft());
    EXPECT_FLOAT_EQ(levels.left(), 1.0f);
}

// Peaks arrive from one thread while another refreshes and clears lamps;
// under ThreadSanitizer this shows the store is free of data races, and
// every value the reader sees is a level the painter can draw. Which values
// the reader happens to see depends on how the threads are scheduled, so
// only what holds for every interleaving is checked.
TEST(MeterLevels, AudioThreadStoresWhileTheRefreshReads) {
    MeterLevels levels;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        float peak = 0.0f;
        for (int block = 0; block < 20000; ++block) {
            peak += 0.013f;
            if (peak > 1.7f)
                peak = 0.0f;
            levels.setLevels(peak, 1.7f - peak);
            levels.saveFirst(peak, 0.0f);
            levels.addSecond(peak, peak);
        }
        done = true;
    });
    for (int tick = 0; tick < 2000 || !done.load(); ++tick) {
        float left = levels.left(), right = levels.right();
        ASSERT_LE(left, 1.0f);
        ASSERT_LE(right, 1.0f);
        levels.clipLeft();
        levels.clipRight();
        if (tick % 100 == 0)
            levels.resetClip();
    }
    audio.join();
    // Once the threads are done, the lamps follow the peaks as before.
    levels.resetClip();
    levels.setLevels(1.35f, 0.35f);
    EXPECT_TRUE(levels.clipLeft());
    EXPECT_FALSE(levels.clipRight());
}

}  // namespace
