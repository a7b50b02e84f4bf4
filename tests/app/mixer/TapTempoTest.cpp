// Tap tempo against a fake clock, and what the tempo box accepts.
#include "app/mixer/TapTempo.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The milliseconds between two taps, and the tempo expected from them, or nullopt where the gap is
// rejected.
struct TapCase {
    std::uint64_t interval;
    std::optional<int> tempo;
};

TEST(TapTempo, OneIntervalSetsTheTempo) {
    // The tempo is 60000 divided by the interval with the fraction dropped: 500 gives 120, 201
    // gives 298, 1999 gives 30. Gaps under 200 ms or of 2000 ms or more give nothing.
    const TapCase cases[] = {
        {500, 120}, {201, 298}, {200, 300}, {150, std::nullopt}, {1999, 30},
        {2000, std::nullopt}, {1, std::nullopt}, {0, std::nullopt},
    };
    for (const TapCase& c : cases) {
        std::uint64_t now = 1000000;
        // The clock lambda reads `now` by reference, so moving `now` moves the time that tap()
        // sees.
        TapTempo taps([&] { return now; });
        EXPECT_EQ(taps.tap(), std::nullopt) << "the first tap only stores its time";
        now += c.interval;
        EXPECT_EQ(taps.tap(), c.tempo) << c.interval << " ms";
    }
}

TEST(TapTempo, EveryTapBecomesThePreviousOne) {
    std::uint64_t now = 50000;
    TapTempo taps([&] { return now; });
    taps.tap();
    now += 150;  // too fast: ignored, but remembered
    EXPECT_EQ(taps.tap(), std::nullopt);
    now += 500;
    // This 500 ms is measured from the rejected tap, not from the first one.
    EXPECT_EQ(taps.tap(), 120);
    now += 2500;  // too slow
    EXPECT_EQ(taps.tap(), std::nullopt);
    now += 250;
    EXPECT_EQ(taps.tap(), 240);
}

TEST(TapTempo, TheFirstTapOfTheRunningClockSetsNothing) {
    TapTempo taps;
    EXPECT_EQ(taps.tap(), std::nullopt);
}

TEST(TempoText, OnlyWholeTempiInRangeAreAccepted) {
    // Only whole numbers from 1 to 300 pass, with surrounding spaces allowed. Fractions, trailing
    // letters, empty text and overflowing numbers give nullopt.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"120", 120}, {"1", 1}, {"300", 300}, {" 95 ", 95},
        {"0", std::nullopt}, {"301", std::nullopt}, {"-5", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"12.5", std::nullopt}, {"12a", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, tempo] : cases)
        EXPECT_EQ(parseTempoText(text), tempo) << '"' << text << '"';
}

}  // namespace
