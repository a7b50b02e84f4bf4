#include "engine/transport/BeatClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

// Runs the transport block by block from `startPpq` (the position before the
// first block's advance) and collects every click that scheduling starts.
struct ScheduledClick {
    double position;      // grid position in quarter notes
    int block;
    int offset;
    bool silent;
    bool accent;
    double barStartPos;
};

struct TransportRun {
    double tempo = 120.0;
    int frames = 256;
    float interval = 1.0f;
    float barLength = 4.0f;
    ClickState state;
    double ppqPos = 0.0;
    double barStartPos = 0.0;

    std::vector<ScheduledClick> run(int blocks)
    {
        std::vector<ScheduledClick> clicks;
        for (int b = 0; b < blocks; ++b) {
            ppqPos += ppqForFrames(frames, tempo, kRate);
            const BeatGrid grid{ppqPos, tempo, kRate, interval, barLength, frames};
            if (scheduleClick(state, barStartPos, grid))
                clicks.push_back({state.lastClickPpq, b, state.offset,
                                  state.playPos >= kSilentClickPos, state.accent, barStartPos});
            advanceClick(state, frames);
        }
        return clicks;
    }
};

// A ramp: sample n holds base + n, so a read shows which index it took.
std::vector<float> ramp(int length, float base)
{
    std::vector<float> samples(length);
    for (int n = 0; n < length; ++n)
        samples[n] = base + static_cast<float>(n);
    return samples;
}

}

TEST(BeatClock, TransportAdvanceAndBarLength)
{
    EXPECT_DOUBLE_EQ(ppqForFrames(441, 120.0, kRate), 0.02);
    EXPECT_DOUBLE_EQ(ppqForFrames(22050, 120.0, kRate), 1.0);

    struct Case {
        int numerator, denominator;
        float bar;
    };
    for (const Case& c : {Case{4, 4, 4.0f}, Case{3, 4, 3.0f}, Case{6, 8, 3.0f}, Case{7, 16, 1.75f},
                          Case{5, 2, 10.0f}})
        EXPECT_EQ(barLengthFor(c.numerator, c.denominator), c.bar) << c.numerator << "/" << c.denominator;
}

TEST(BeatClock, FirstClickIsSilentThenNormalThenAccentOnBarStart)
{
    TransportRun t;
    t.ppqPos = 10.3;
    const auto clicks = t.run(2 * 22050 / 256 + 2);   // a little over two beats
    ASSERT_EQ(clicks.size(), 3u);

    EXPECT_DOUBLE_EQ(clicks[0].position, 10.0);
    EXPECT_TRUE(clicks[0].silent);
    EXPECT_LT(clicks[0].offset, 0);   // found behind the transport
    EXPECT_FALSE(clicks[0].accent);

    EXPECT_DOUBLE_EQ(clicks[1].position, 11.0);
    EXPECT_FALSE(clicks[1].silent);
    EXPECT_FALSE(clicks[1].accent);

    EXPECT_DOUBLE_EQ(clicks[2].position, 12.0);
    EXPECT_FALSE(clicks[2].silent);
    EXPECT_TRUE(clicks[2].accent);
    EXPECT_DOUBLE_EQ(clicks[2].barStartPos, 12.0);
    EXPECT_DOUBLE_EQ(t.state.lastAccentPpq, 12.0);

    // A sounding click starts on its grid point: block start + offset is the
    // click's frame (22050 frames per beat at 120 bpm) to within rounding.
    for (int c = 1; c < 3; ++c) {
        const double blockStartPpq = 10.3 + (clicks[c].block + 1) * ppqForFrames(256, 120.0, kRate);
        const double startFrame = blockStartPpq * 22050.0 + clicks[c].offset;
        EXPECT_NEAR(startFrame, clicks[c].position * 22050.0, 0.5) << "click " << c;
        EXPECT_GE(clicks[c].offset, 0);
        EXPECT_LT(clicks[c].offset, 256);
    }
}

TEST(BeatClock, HalfBeatIntervalAccentsEveryBarStart)
{
    TransportRun t;
    t.interval = 0.5f;
    t.ppqPos = 0.7;
    const auto clicks = t.run(9 * 22050 / 256);   // about nine beats
    ASSERT_GE(clicks.size(), 16u);
    EXPECT_TRUE(clicks[0].silent);
    for (size_t c = 1; c < clicks.size(); ++c) {
        EXPECT_DOUBLE_EQ(clicks[c].position, clicks[0].position + 0.5 * static_cast<double>(c));
        EXPECT_FALSE(clicks[c].silent);
        const bool barStart = std::fmod(clicks[c].position, 4.0) == 0.0;
        EXPECT_EQ(clicks[c].accent, barStart) << "click at " << clicks[c].position;
    }
}

TEST(BeatClock, AfterTheTransportJumpsTheNextGridPointAheadSounds)
{
    // The last click was at 9 and the transport now stands at 10.4: the
    // point 10 has passed and is not played late; 11 sounds on its frame.
    ClickState state;
    state.lastClickPpq = 9.0;
    double barStart = 8.0;
    EXPECT_FALSE(scheduleClick(state, barStart, BeatGrid{10.4, 120.0, kRate, 1.0f, 4.0f, 256}));
    EXPECT_DOUBLE_EQ(state.lastClickPpq, 9.0);
    ASSERT_TRUE(scheduleClick(state, barStart, BeatGrid{10.995, 120.0, kRate, 1.0f, 4.0f, 256}));
    EXPECT_DOUBLE_EQ(state.lastClickPpq, 11.0);
    EXPECT_EQ(state.offset, std::lround(0.005 * 22050.0));
    EXPECT_EQ(state.playPos, 0);
}

TEST(BeatClock, NonFinitePositionOrRateStartsNoClick)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const BeatGrid& grid : {BeatGrid{inf, 120.0, kRate, 1.0f, 4.0f, 256},
                                 BeatGrid{nan, 120.0, kRate, 1.0f, 4.0f, 256},
                                 BeatGrid{10.0, 120.0, 0.0, 1.0f, 4.0f, 256},
                                 BeatGrid{10.0, 120.0, inf, 1.0f, 4.0f, 256},
                                 BeatGrid{10.0, inf, kRate, 1.0f, 4.0f, 256}}) {
        for (double last : {0.0, 9.0}) {
            ClickState state;
            state.lastClickPpq = last;
            double barStart = 8.0;
            EXPECT_FALSE(scheduleClick(state, barStart, grid)) << grid.ppqPos << " " << grid.sampleRate;
            EXPECT_EQ(state.lastClickPpq, last);
        }
    }
}

TEST(BeatClock, NoSchedulingWithoutPositiveTempoOrInterval)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double tempo : {0.0, -120.0, nan}) {
        ClickState state;
        state.lastClickPpq = 3.0;
        double barStart = 0.0;
        EXPECT_FALSE(scheduleClick(state, barStart, BeatGrid{5.0, tempo, kRate, 1.0f, 4.0f, 256}));
        EXPECT_EQ(state.lastClickPpq, 3.0);
    }
    ClickState state;
    double barStart = 0.0;
    EXPECT_FALSE(scheduleClick(state, barStart, BeatGrid{5.0, 120.0, kRate, 0.0f, 4.0f, 256}));
    EXPECT_FALSE(scheduleClick(state, barStart, BeatGrid{5.0, 120.0, kRate, 1.0f, 0.0f, 256}));
}

TEST(BeatClock, ShortAccentClickHandsOverToRestOfOtherClick)
{
    const auto accent = ramp(10, 1000.0f);
    const auto normal = ramp(100, 0.0f);
    ClickState state;
    state.offset = 5;
    state.accent = true;
    std::vector<float> out(32, -1.0f);
    renderClickBlock(out.data(), 32, {accent.data(), 10, 1.0f}, {normal.data(), 100, 1.0f}, state);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    // The whole accent, even though it starts late in the block; the other
    // click goes on from the index the accent ended at.
    for (int i = 5; i < 15; ++i)
        EXPECT_EQ(out[i], 1000.0f + (i - 5)) << i;
    for (int i = 15; i < 32; ++i)
        EXPECT_EQ(out[i], static_cast<float>(i - 5)) << i;

    // The next block continues both from where this one left off.
    advanceClick(state, 32);
    renderClickBlock(out.data(), 32, {accent.data(), 10, 1.0f}, {normal.data(), 100, 1.0f}, state);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out[i], static_cast<float>(27 + i)) << i;
}

TEST(BeatClock, ClickBlockUsesGainsAndEndsWithTheSound)
{
    const auto normal = ramp(8, 1.0f);
    ClickState state;
    state.playPos = 4;
    std::vector<float> out(8, -1.0f);
    renderClickBlock(out.data(), 8, {}, {normal.data(), 8, 0.5f}, state);
    EXPECT_EQ(out, (std::vector<float>{2.5f, 3.0f, 3.5f, 4.0f, 0, 0, 0, 0}));

    state.playPos = kSilentClickPos;
    renderClickBlock(out.data(), 8, {}, {normal.data(), 8, 1.0f}, state);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));

    // An accent without a first-beat sound falls back to the other sound.
    state = ClickState{};
    state.accent = true;
    renderClickBlock(out.data(), 8, {}, {normal.data(), 8, 1.0f}, state);
    EXPECT_EQ(out, normal);
}

TEST(BeatClock, NewIntervalClicksOnItsFirstGridPointAfterTheLastClick)
{
    // Running at interval 1 with the last click at 11, the interval becomes
    // 4: the next click is the new grid's point 12, heard on its frame.
    TransportRun t;
    t.ppqPos = 10.3;
    t.run(22050 / 256 + 2);
    ASSERT_DOUBLE_EQ(t.state.lastClickPpq, 11.0);
    t.interval = 4.0f;

    const std::vector<float> sound = ramp(300, 1.0f);
    const int frames = t.frames;
    std::vector<float> out(frames);
    long long blockStartFrame = 0;
    long long heardAt = -1;
    long long scheduledFor = -1;
    for (int b = 0; b < 40 * 22050 / 256 && heardAt < 0; ++b) {
        t.ppqPos += ppqForFrames(frames, t.tempo, kRate);
        blockStartFrame = std::llround(t.ppqPos * 22050.0);
        const BeatGrid grid{t.ppqPos, t.tempo, kRate, t.interval, t.barLength, frames};
        if (scheduleClick(t.state, t.barStartPos, grid)) {
            ASSERT_LT(t.state.offset, frames);
            scheduledFor = std::llround(t.state.lastClickPpq * 22050.0);
        }
        renderClickBlock(out.data(), frames, {}, {sound.data(), 300, 1.0f}, t.state);
        for (int i = 0; i < frames; ++i) {
            if (out[i] != 0.0f) {
                EXPECT_EQ(out[i], 1.0f) << "the click starts with its first sample";
                heardAt = blockStartFrame + i;
                break;
            }
        }
        advanceClick(t.state, frames);
    }
    ASSERT_GE(scheduledFor, 0);
    EXPECT_EQ(t.state.lastClickPpq, 12.0);
    EXPECT_NEAR(static_cast<double>(heardAt), static_cast<double>(scheduledFor), 1.0);
}
