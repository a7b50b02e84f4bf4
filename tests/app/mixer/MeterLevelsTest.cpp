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

TEST(MeterLevels, OutputStripsShowTheLoudestSinceThePaintAndFallWithoutReports) {
    MeterLevels levels(MeterLevels::Paint::HeldSincePaint);
    // Paints a second apart with no stream: a paint without a report is
    // silence at once.
    double now = 0.0;
    auto paint = [&](MeterLevels& meter) { meter.takeForPaint(now += 1.0, 0.0); };
    levels.setLevels(0.01f, 0.0001f);
    levels.setLevels(1.0f, 0.0f);  // a hit between two paints...
    for (int block = 0; block < 16; ++block)
        levels.setLevels(0.0f, 0.0f);  // ...then 16 silent blocks
    EXPECT_LT(levels.left(), 0.001f);
    paint(levels);
    EXPECT_FLOAT_EQ(levels.shownLeft(), 1.0f);
    EXPECT_NEAR(levels.shownRight(), 0.0f, 1e-6f);
    // No report since the last paint: silence, by the meter law.
    paint(levels);
    EXPECT_FLOAT_EQ(levels.shownLeft(), 0.5f);
    paint(levels);
    EXPECT_FLOAT_EQ(levels.shownLeft(), 0.25f);
    // A quiet report shows as itself, even below what was shown.
    levels.setLevels(0.01f, 0.01f);
    paint(levels);
    EXPECT_FLOAT_EQ(levels.shownLeft(), 0.5f);
    // A stereo strip's pair counts once both have reported.
    levels.saveFirst(0.05f, 0.0f);
    paint(levels);
    EXPECT_FLOAT_EQ(levels.shownLeft(), 0.25f);
    levels.addSecond(0.05f, 0.0f);
    paint(levels);
    EXPECT_FLOAT_EQ(levels.shownLeft(), static_cast<float>((10.0 * std::log10(0.1) + 40.0) / 40.0));

    // Drummer strips show the levels as they stand.
    MeterLevels latest;
    latest.setLevels(1.0f, 1.0f);
    latest.setLevels(0.0f, 0.0f);
    paint(latest);
    EXPECT_FLOAT_EQ(latest.shownLeft(), 0.5f);
    paint(latest);
    EXPECT_FLOAT_EQ(latest.shownLeft(), 0.5f);
}

TEST(MeterLevels, APaintWithoutAReportHoldsTheLastForAPeriodAndARefresh) {
    struct Case {
        double since, period;
        bool holds;
    };
    for (const Case& c : {Case{0.1, 0.0, true}, Case{0.11, 0.0, false}, Case{0.2, 0.186, true},
                          Case{0.286, 0.186, true}, Case{0.29, 0.186, false}, Case{0.8, 0.743, true}, Case{0.85, 0.743, false},
                          Case{0.2, -1.0, false}}) {
        EXPECT_EQ(MeterLevels::holdsLastReport(c.since, c.period), c.holds) << c.since << " " << c.period;
    }
}

TEST(MeterLevels, LongPeriodsNeitherFlickerNorKeepALevelOnceReportsStop) {
    // A device period of 8192 frames at 44.1 kHz (186 ms): each callback's
    // blocks report at once, then nothing until the next; the meter paints
    // every 100 ms. A steady level shows steadily.
    struct Case {
        double period;
        int frames;  // the period in frames at 44.1 kHz, 0 while no stream runs
    };
    for (const Case& c : {Case{8192 / 44100.0, 8192}, Case{32768 / 44100.0, 32768}, Case{256 / 44100.0, 256}}) {
        SCOPED_TRACE(c.frames);
        MeterLevels levels(MeterLevels::Paint::HeldSincePaint);
        double nextReport = 0.0;
        double now = 0.0;
        double seen = 0.0;  // the last paint that found a report
        for (int paint = 0; paint < 100; ++paint, now += MeterLevels::kRefreshSeconds) {
            for (; nextReport <= now; nextReport += c.period) {
                levels.setLevels(0.01f, 0.01f);
                seen = now;
            }
            levels.takeForPaint(now, c.period);
            ASSERT_FLOAT_EQ(levels.shownLeft(), 0.5f) << "paint " << paint;
        }
        // The reports stop: the level holds for a period and a refresh after
        // the last paint that found one, then falls as silence does.
        const double holdEnd = seen + c.period + MeterLevels::kRefreshSeconds;
        levels.takeForPaint(holdEnd - 0.001, c.period);
        EXPECT_FLOAT_EQ(levels.shownLeft(), 0.5f);
        levels.takeForPaint(now = holdEnd + 0.001, c.period);
        EXPECT_FLOAT_EQ(levels.shownLeft(), 0.25f);
        // With the server gone no stream runs: the period is 0 and the
        // meter falls a refresh after the last report.
        levels.setLevels(0.01f, 0.01f);
        levels.takeForPaint(now += MeterLevels::kRefreshSeconds, c.period);
        levels.takeForPaint(now += MeterLevels::kRefreshSeconds, 0.0);
        EXPECT_FLOAT_EQ(levels.shownLeft(), 0.5f);
        levels.takeForPaint(now += MeterLevels::kRefreshSeconds + 0.001, 0.0);
        EXPECT_FLOAT_EQ(levels.shownLeft(), 0.25f);
    }
}

// The painter takes held levels while the audio side raises them; under
// ThreadSanitizer this shows the hand-over is free of data races. Every
// level taken is one the audio side reported, and the last report is
// never lost.
TEST(MeterLevels, HeldLevelsAreTakenWhileTheAudioThreadReports) {
    MeterLevels levels(MeterLevels::Paint::HeldSincePaint);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int block = 0; block < 20000; ++block)
            levels.setLevels(block % 64 == 0 ? 1.0f : 0.0f, 0.01f);
        done.store(true, std::memory_order_release);
    });
    double now = 0.0;
    while (!done.load(std::memory_order_acquire)) {
        levels.takeForPaint(now += 1.0, 0.0);
        ASSERT_LE(levels.shownLeft(), 1.0f);
        ASSERT_LE(levels.shownRight(), 0.5f);
    }
    audio.join();
    levels.setLevels(1.0f, 0.01f);
    levels.takeForPaint(now + 1.0, 0.0);
    EXPECT_FLOAT_EQ(levels.shownLeft(), 1.0f);
    EXPECT_FLOAT_EQ(levels.shownRight(), 0.5f);
}

}  // namespace
