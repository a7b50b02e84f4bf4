#include "engine/transport/BeatClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

// Runs the transport block by block from `startPpq` (the position before the
// first block's advance) and collects every click that scheduling starts.
struct ScheduledClick {
    double position;      // grid position in quarter notes
    int block;
    int frame;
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
            BlockClicks started;
            scheduleClicks(state, barStartPos, grid, started);
            for (int c = 0; c < started.count; ++c)
                clicks.push_back({started.starts[c].position, b, started.starts[c].frame,
                                  started.starts[c].silent, started.starts[c].accent, barStartPos});
            advanceClick(state, frames, started);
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

TEST(BeatClock, AfterTheTransportJumpsTheNextGridPointAheadSounds)
{
    // The last click was at 9 and the transport now stands at 10.4 with its
    // beat line forgotten (a jump): the point 10 has passed and is not
    // played late; 11 sounds on its frame, 0.6 beats on.
    ClickState state;
    state.lastClickPpq = 9.0;
    double barStart = 8.0;
    BlockClicks clicks;
    EXPECT_FALSE(scheduleClicks(state, barStart, BeatGrid{10.4, 120.0, kRate, 1.0f, 4.0f, 256}, clicks));
    EXPECT_DOUBLE_EQ(state.lastClickPpq, 9.0);
    long frame = 256;
    while (clicks.count == 0 && frame < 22050) {
        scheduleClicks(state, barStart, BeatGrid{10.4 + frame / 22050.0, 120.0, kRate, 1.0f, 4.0f, 256}, clicks);
        frame += 256;
    }
    ASSERT_EQ(clicks.count, 1);
    EXPECT_DOUBLE_EQ(state.lastClickPpq, 11.0);
    EXPECT_EQ(frame - 256 + clicks.starts[0].frame, std::lround(0.6 * 22050.0));
    EXPECT_FALSE(clicks.starts[0].silent);
}

TEST(BeatClock, EveryPointInABlockStartsAtItsOwnFrame)
{
    // Sixteenths at 300 bpm and 22050 Hz: 1102.5 frames a point, so a block
    // of 4096 frames holds three or four. The line starts at 9.993 with the
    // point before it found already: each point after it starts at the
    // frame nearest it.
    struct Case {
        double tempo;
        double rate;
        float interval;
        int frames;
    };
    for (const Case& c : {Case{300.0, 22050.0, 0.25f, 4096}, Case{300.0, 44100.0, 0.125f, 2048},
                          Case{30.0, 96000.0, 0.125f, 64}, Case{120.0, 44100.0, 4.0f, 4096}}) {
        SCOPED_TRACE(std::to_string(c.tempo) + " bpm, " + std::to_string(c.rate) + " Hz, interval " +
                     std::to_string(c.interval) + ", " + std::to_string(c.frames) + " frames");
        ClickState state;
        state.lastClickPpq = std::floor(9.993 / c.interval) * c.interval;
        double barStart = 8.0;
        const double framesPerPpq = 60.0 * c.rate / c.tempo;
        double next = state.lastClickPpq + c.interval;
        const int blocks = static_cast<int>(3.5 * c.interval * framesPerPpq / c.frames) + 2;
        for (int b = 0; b < blocks; ++b) {
            const double blockStart = 9.993 + b * c.frames / framesPerPpq;
            BlockClicks clicks;
            scheduleClicks(state, barStart, BeatGrid{blockStart, c.tempo, c.rate, c.interval, 4.0f, c.frames},
                           clicks);
            for (int k = 0; k < clicks.count; ++k) {
                const double frame = (next - 9.993) * framesPerPpq - b * c.frames;
                ASSERT_EQ(clicks.starts[k].position, static_cast<float>(next));
                ASSERT_EQ(clicks.starts[k].frame, std::lround(frame)) << "point " << next;
                EXPECT_EQ(clicks.starts[k].accent, std::fmod(next, 4.0) == 0.0) << "point " << next;
                EXPECT_FALSE(clicks.starts[k].silent);
                next += c.interval;
            }
            // Every point whose nearest frame lies before the next block.
            ASSERT_GT(next, 9.993 + (b + 1 - 0.5 / c.frames) * c.frames / framesPerPpq - 1e-9) << "block " << b;
        }
        ASSERT_GT(next, 9.993 + 2.0 * c.interval);
    }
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
            state.nextBlockPpq = 9.5;
            state.coveredUntil = 9.5;
            double barStart = 8.0;
            BlockClicks clicks;
            EXPECT_FALSE(scheduleClicks(state, barStart, grid, clicks)) << grid.ppqPos << " " << grid.sampleRate;
            EXPECT_EQ(clicks.count, 0);
            // The beat line starts again once the grid is sound.
            EXPECT_TRUE(std::isnan(state.nextBlockPpq));
            EXPECT_EQ(state.lastClickPpq, last);
        }
    }
}

TEST(BeatClock, EachStartRestartsTheSoundAndTheLastGoesOnNextBlock)
{
    // Sound sample n is 1 + n; accent -(1 + n). The click from the last
    // block plays on until the first start of this one.
    const auto normal = ramp(100, 1.0f);
    const auto accent = ramp(100, 1.0f);
    std::vector<float> negative(accent.size());
    for (size_t n = 0; n < accent.size(); ++n)
        negative[n] = -accent[n];
    ClickState state;
    state.playPos = 40;
    BlockClicks clicks;
    clicks.count = 4;
    clicks.starts[0] = ClickStart{1.0f, 3, false, false};
    clicks.starts[1] = ClickStart{2.0f, 6, true, false};
    clicks.starts[2] = ClickStart{3.0f, 6, false, true};   // a silent one at the same frame wins
    clicks.starts[3] = ClickStart{4.0f, 9, false, false};
    std::vector<float> out(12, 99.0f);
    const ClickSound accentSound{negative.data(), 100, 1.0f};
    const ClickSound clickSound{normal.data(), 100, 1.0f};
    EXPECT_TRUE(renderClickBlock(out.data(), 12, accentSound, clickSound, state, clicks));
    EXPECT_EQ(out, (std::vector<float>{41, 42, 43, 1, 2, 3, 0, 0, 0, 1, 2, 3}));

    advanceClick(state, 12, clicks);
    renderClickBlock(out.data(), 4, accentSound, clickSound, state, BlockClicks{});
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{4, 5, 6, 7}));
}

TEST(BeatClock, ClickBlockUsesGainsAndEndsWithTheSound)
{
    const auto normal = ramp(8, 1.0f);
    ClickState state;
    state.playPos = 4;
    std::vector<float> out(8, -1.0f);
    renderClickBlock(out.data(), 8, {}, {normal.data(), 8, 0.5f}, state, BlockClicks{});
    EXPECT_EQ(out, (std::vector<float>{2.5f, 3.0f, 3.5f, 4.0f, 0, 0, 0, 0}));

    state.playPos = kSilentClickPos;
    EXPECT_FALSE(renderClickBlock(out.data(), 8, {}, {normal.data(), 8, 1.0f}, state, BlockClicks{}));
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));

    // An accent without a first-beat sound falls back to the other sound.
    state = ClickState{};
    state.accent = true;
    renderClickBlock(out.data(), 8, {}, {normal.data(), 8, 1.0f}, state, BlockClicks{});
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
        BlockClicks clicks;
        if (scheduleClicks(t.state, t.barStartPos, grid, clicks))
            scheduledFor = std::llround(t.state.lastClickPpq * 22050.0);
        renderClickBlock(out.data(), frames, {}, {sound.data(), 300, 1.0f}, t.state, clicks);
        for (int i = 0; i < frames; ++i) {
            if (out[i] != 0.0f) {
                EXPECT_EQ(out[i], 1.0f) << "the click starts with its first sample";
                heardAt = blockStartFrame + i;
                break;
            }
        }
        advanceClick(t.state, frames, clicks);
    }
    ASSERT_GE(scheduledFor, 0);
    EXPECT_EQ(t.state.lastClickPpq, 12.0);
    EXPECT_NEAR(static_cast<double>(heardAt), static_cast<double>(scheduledFor), 1.0);
}
