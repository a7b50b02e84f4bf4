#include "engine/ClickTimeline.h"
#include "engine/host/SampleRate.h"
#include "engine/transport/BeatClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>

using renderrig::ClickTimeline;

namespace {

// Where the timeline differs from silence plus the given clicks; "" when
// it matches. Each click: start frame and the samples it plays.
struct HeardClick {
    long start;
    std::vector<float> samples;
};

std::string compare(const std::vector<float>& timeline, const std::vector<HeardClick>& clicks)
{
    std::vector<float> expected(timeline.size(), 0.0f);
    for (const HeardClick& c : clicks)
        for (size_t n = 0; n < c.samples.size() && c.start + static_cast<long>(n) < static_cast<long>(expected.size()); ++n)
            expected[c.start + n] = c.samples[n];
    for (size_t f = 0; f < timeline.size(); ++f) {
        if (timeline[f] != expected[f])
            return "frame " + std::to_string(f) + ": heard " + std::to_string(timeline[f]) + ", expected " +
                   std::to_string(expected[f]);
    }
    return "";
}

std::vector<float> ramp(int from, int to, float sign)
{
    std::vector<float> samples;
    for (int n = from; n < to; ++n)
        samples.push_back(sign * static_cast<float>(1 + n));
    return samples;
}

// What a click on grid point `ppq` plays: the first-beat sound on a bar
// start, handing over to the rest of the other sound when that is longer.
HeardClick clickAt(double ppq, double startPpq, bool firstBeat, int normalLength, int accentLength)
{
    if (!firstBeat)
        return {ClickTimeline::frameOf(ppq, startPpq), ramp(0, normalLength, 1)};
    std::vector<float> samples = ramp(0, accentLength, -1);
    const std::vector<float> rest = ramp(accentLength, std::max(accentLength, normalLength), 1);
    samples.insert(samples.end(), rest.begin(), rest.end());
    return {ClickTimeline::frameOf(ppq, startPpq), samples};
}

}  // namespace

TEST(MetronomeRender, GridFoundSilentlyThenEachPointWithItsSound)
{
    // The grid point nearest the first block is found silently, behind the
    // transport or ahead of it; every point after it sounds, the first beat
    // of a bar with the first-beat sound, and sets the bar start.
    struct Case {
        const char* name;
        float interval;
        int numerator;
        int normalLength, accentLength;
        double start, end;
        double firstHeard;   // the grid point after the silent one
    };
    for (const Case& c : {Case{"quarter notes in 4/4, found behind", 1.0f, 4, 1000, 1000, 10.3, 12.4, 11.0},
                          Case{"quarter notes in 4/4, found ahead", 1.0f, 4, 1000, 1000, 10.7, 12.4, 12.0},
                          Case{"eighths in 3/4", 0.5f, 3, 500, 500, 10.3, 15.2, 11.0},
                          Case{"a short first beat, then the rest of the other", 1.0f, 4, 2000, 300, 10.3, 12.4,
                               11.0}}) {
        SCOPED_TRACE(c.name);
        ClickTimeline t(c.normalLength, c.accentLength);
        t.rig.host.setClickInterval(c.interval);
        t.rig.host.setTimeSigNumerator(c.numerator);
        t.rig.host.setPpqPos(c.start);
        t.rig.host.setMetronomeOn(true);
        t.run(ClickTimeline::frameOf(c.end, c.start));

        std::vector<HeardClick> expected;
        double lastBar = 0.0;
        for (double ppq = c.firstHeard; ppq < c.end; ppq += c.interval) {
            const bool firstBeat = std::fmod(ppq, c.numerator) == 0.0;
            if (firstBeat)
                lastBar = ppq;
            expected.push_back(clickAt(ppq, c.start, firstBeat, c.normalLength, c.accentLength));
        }
        EXPECT_EQ(compare(t.left, expected), "");
        EXPECT_EQ(t.right, t.left);
        EXPECT_EQ(t.rig.host.timeInfo.barStartPos, lastBar);
        EXPECT_EQ(t.rig.host.lastAccentPpq, lastBar);
    }
    // The frame formula itself: 0.7 beats of 22050 frames, less the block
    // the transport has moved on before the first is rendered.
    EXPECT_EQ(ClickTimeline::frameOf(11.0, 10.3), 15179);
}

TEST(MetronomeRender, AClickDueWhileNothingIsHeardKeepsToItsGridPoint)
{
    // 120 bpm from 10.3 in 256-frame blocks: the first beat at 12 is due at
    // frame 37229 (in block 145), 13 at 59279. While no drummer is heard the
    // pair is silent; once one is heard again, what plays is the rest of the
    // click due meanwhile, or the next one, each where its grid point puts it.
    enum class Gap { Mute, Remove };
    struct Case {
        const char* name;
        Gap gap;
        int from, to;   // the blocks [from, to) with nobody heard
    };
    for (const Case& c : {Case{"muted over the first beat", Gap::Mute, 100, 200},
                          Case{"unmuted in the middle of a click", Gap::Mute, 140, 146},
                          Case{"removed, loaded again in the middle of a click", Gap::Remove, 140, 146},
                          Case{"metronome on before the first drummer loads", Gap::Remove, 0, 146}}) {
        SCOPED_TRACE(c.name);
        ClickTimeline t(1000, 1000);
        t.rig.host.setPpqPos(10.3);
        t.rig.host.setMetronomeOn(true);
        const long blocks = ClickTimeline::frameOf(13.5, 10.3) / 256;
        for (long b = 0; b < blocks; ++b) {
            if (b == c.from && c.gap == Gap::Mute)
                t.rig.host.setSlotMute(0, true);
            if (b == c.from && c.gap == Gap::Remove)
                t.rig.host.removeEffect(0);
            if (b == c.to && c.gap == Gap::Mute)
                t.rig.host.setSlotMute(0, false);
            if (b == c.to && c.gap == Gap::Remove)
                t.rig.addDrummer("TestDrummer2.vst", 0).signal.store(testdrummer::kSignalSilence);
            t.block(256);
        }
        std::vector<float> expected(t.left.size(), 0.0f);
        for (double ppq = 11.0; ppq < 13.5; ppq += 1.0) {
            const HeardClick click = clickAt(ppq, 10.3, ppq == 12.0, 1000, 1000);
            for (size_t n = 0; n < click.samples.size(); ++n)
                expected[click.start + n] = click.samples[n];
        }
        std::fill(expected.begin() + c.from * 256, expected.begin() + c.to * 256, 0.0f);
        EXPECT_EQ(compare(t.left, {{0, expected}}), "");
    }
}

TEST(MetronomeRender, EveryGridPointIsHeardWholeAtEveryBlockSizeAndTempo)
{
    // Short clicks (shorter than the larger blocks) and the fastest grids the
    // program offers: sixteenth notes up to 300 bpm, where a 2048-frame
    // block spans most of an interval.
    struct Grid {
        double tempo;
        float interval;
    };
    constexpr int kClickLength = 300;
    constexpr double kStart = 10.3;
    for (int block : {64, 100, 128, 256, 512, 1000, 1024, 2048}) {
        for (const Grid g : {Grid{120.0, 1.0f}, Grid{170.0, 0.25f}, Grid{240.0, 0.25f},
                             Grid{300.0, 0.25f}, Grid{300.0, 0.5f}}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", tempo " + std::to_string(g.tempo) +
                         ", interval " + std::to_string(g.interval));
            ClickTimeline t(kClickLength, kClickLength);
            t.rig.host.setTempo(g.tempo);
            t.rig.host.setClickInterval(g.interval);
            t.rig.host.setPpqPos(kStart);
            t.rig.host.setMetronomeOn(true);
            const double framesPerPpq = 60.0 * 44100.0 / g.tempo;
            t.run(static_cast<long>(3.0 * framesPerPpq), block);

            // The grid point found on the first block is silent; every later
            // one the run passed sounds in full, accented on a bar start.
            const double firstPpq = kStart + block / framesPerPpq;
            const long found = std::lround(std::floor(firstPpq / g.interval + 0.5));
            std::vector<HeardClick> expected;
            for (long k = found + 1;; ++k) {
                const double ppq = g.interval * static_cast<double>(k);
                const long start = std::lround((ppq - kStart) * framesPerPpq) - block;
                if (start + kClickLength > static_cast<long>(t.left.size()))
                    break;
                expected.push_back({start, ramp(0, kClickLength, std::fmod(ppq, 4.0) == 0.0 ? -1 : 1)});
            }
            ASSERT_GE(expected.size(), 2u);
            // Where the transport's sum of block advances rounds the other
            // way, a click may start one frame off its ideal position.
            for (HeardClick& c : expected) {
                for (long d : {0L, -1L, 1L}) {
                    const long at = c.start + d;
                    if (at >= 0 && at < static_cast<long>(t.left.size()) && t.left[at] == c.samples[0]) {
                        c.start = at;
                        break;
                    }
                }
            }
            ASSERT_EQ(compare(t.left, expected), "");
        }
    }
}

TEST(MetronomeRender, ClickOnlyOnPairsWithAContributorAndNeverWhenMuted)
{
    struct Case {
        const char* name;
        bool drummer;
        bool drummerMuted;
        bool masterMuted;
        bool heard;
    };
    for (const Case& c : {Case{"silent drummer", true, false, false, true},
                          Case{"no drummer", false, false, false, false},
                          Case{"muted drummer", true, true, false, false},
                          Case{"master mute", true, false, true, false}}) {
        SCOPED_TRACE(c.name);
        ClickTimeline t(1000, 1000);
        if (!c.drummer)
            t.rig.host.removeEffect(0);
        t.rig.host.setSlotMute(0, c.drummerMuted);
        t.rig.host.setMasterMute(c.masterMuted);
        t.rig.enablePairs({0, 1});
        t.rig.host.setPpqPos(10.3);
        t.rig.host.setMetronomeOn(true);
        t.run(ClickTimeline::frameOf(11.1, 10.3));
        const std::vector<HeardClick> expected =
            c.heard ? std::vector<HeardClick>{{ClickTimeline::frameOf(11.0, 10.3), ramp(0, 1000, 1)}}
                    : std::vector<HeardClick>{};
        EXPECT_EQ(compare(t.left, expected), "");
        // Pair 1 has no contributor (a 2-output drummer): zeros, no click.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(t.rig.buffers[2][i], 0.0f);
    }
}

TEST(MetronomeRender, EveryContributingPairGetsTheSameClick)
{
    ClickTimeline t(1000, 1000);
    t.rig.addDrummer("TestDrummer16.vst", 1).signal.store(testdrummer::kSignalSilence);
    t.rig.enablePairs({0, 7});
    t.rig.host.setPpqPos(10.3);
    t.rig.host.setMetronomeOn(true);
    std::vector<float> pair7;
    for (long done = 0; done < ClickTimeline::frameOf(11.1, 10.3); done += 256) {
        t.run(256);
        pair7.insert(pair7.end(), t.rig.buffers[15].begin(), t.rig.buffers[15].begin() + 256);
    }
    EXPECT_EQ(compare(t.left, {{ClickTimeline::frameOf(11.0, 10.3), ramp(0, 1000, 1)}}), "");
    EXPECT_EQ(pair7, t.left);
}

TEST(MetronomeRender, ClickAddedAfterMasterGainWithItsOwnGain)
{
    ClickTimeline t(1000, 1000);
    auto& drummer = t.rig.addDrummer("TestDrummer2.vst", 1);
    drummer.level[0] = 0.25f;
    drummer.level[1] = 0.25f;
    t.rig.host.setMasterVolume(2.0);
    t.rig.host.setClickVolume(0.5f);
    t.rig.host.setPpqPos(10.3);
    t.rig.host.setMetronomeOn(true);
    t.rig.host.meterCounter = -1000000;   // no report until the end
    t.run(ClickTimeline::frameOf(11.1, 10.3));
    const long at11 = ClickTimeline::frameOf(11.0, 10.3);
    EXPECT_EQ(t.left[at11 - 1], 0.5f);
    EXPECT_EQ(t.left[at11], 0.5f + 0.5f * 1.0f);
    EXPECT_EQ(t.left[at11 + 9], 0.5f + 0.5f * 10.0f);
    // The master meter holds the drummer after the master gain, not the click.
    t.rig.renderReporting(256);
    EXPECT_EQ(t.rig.mixer.reports[MASTER_CHANNEL], (renderrig::Levels{0.5f, 0.5f}));
}

TEST(MetronomeRender, NoClickIsScheduledWithoutATempoIntervalOrBar)
{
    // The setters refuse an interval or bar that is not positive, but the
    // fields are shared: the render must not divide by them either.
    struct Case {
        const char* name;
        void (*spoil)(tandorhost&);
    };
    const Case cases[] = {
        {"tempo 0", [](tandorhost& host) { host.setTempo(0.0); }},
        {"tempo -120", [](tandorhost& host) { host.setTempo(-120.0); }},
        {"tempo not a number", [](tandorhost& host) { host.setTempo(std::numeric_limits<double>::quiet_NaN()); }},
        {"interval 0", [](tandorhost& host) { host.clickInterval.store(0.0f); }},
        {"bar length 0", [](tandorhost& host) { host.barLength.store(0.0f); }},
    };
    for (const Case& c : cases) {
        // With the grid known, and with it reset by switching the metronome
        // off and on: with a tempo, that would schedule a click at once.
        for (bool restart : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (restart ? ", restarted" : ", grid known"));
            ClickTimeline t(1000, 1000);
            t.rig.host.setPpqPos(10.3);
            t.rig.host.setMetronomeOn(true);
            t.run(ClickTimeline::frameOf(12.4, 10.3));
            ASSERT_EQ(t.rig.host.lastClickPpq.load(), 12.0);
            t.left.clear();
            c.spoil(t.rig.host);
            if (restart) {
                t.rig.host.setMetronomeOn(false);
                t.rig.host.setMetronomeOn(true);
            }
            t.run(4 * 22050);
            EXPECT_EQ(compare(t.left, {}), "");
            EXPECT_EQ(t.rig.host.lastClickPpq.load(), restart ? 0.0 : 12.0);
        }
    }
}

TEST(MetronomeRender, SettersRefuseValuesThatCannotDivide)
{
    tandorhost host;
    host.setClickInterval(0.5f);
    for (float bad : {0.0f, -1.0f})
        host.setClickInterval(bad);
    EXPECT_EQ(host.getClickInterval(), 0.5f);

    host.setTimeSigNumerator(7);
    host.setTimeSigDenominator(16);
    for (int bad : {0, -4}) {
        host.setTimeSigNumerator(bad);
        host.setTimeSigDenominator(bad);
    }
    EXPECT_EQ(host.getTimeSigNumerator(), 7);
    EXPECT_EQ(host.getTimeSigDenominator(), 16);
    EXPECT_EQ(host.barLength.load(), 1.75f);
}

TEST(MetronomeRender, SwitchingOffResetsTheGridAndTheTimeSignatureFlag)
{
    tandorhost host;
    host.setMetronomeOn(true);
    EXPECT_TRUE(host.isMetronomeOn());
    EXPECT_NE(host.timeInfo.flags & kVstTimeSigValid, 0);
    host.lastClickPpq.store(11.0);
    host.setMetronomeOn(false);
    EXPECT_EQ(host.lastClickPpq.load(), 0.0);
    EXPECT_EQ(host.timeInfo.flags & kVstTimeSigValid, 0);
}

namespace {

// One block of a run whose block size and tempo change from block to block.
struct BlockStep {
    int frames;
    double tempo;
};

// Renders `steps` at `rate` from transport position `start` with the
// metronome on and returns "" when every grid point after the one the first
// block finds (silent) starts its click exactly once, at its frame. A frame's
// beat is worked out here on a line of its own: the first block's first
// frame lies where the transport stands after that block's advance, every
// later block's first frame where the frames before it ended, each frame
// lasting 60 / (tempo × rate) minutes of its block's tempo.
std::string checkEveryGridPointOnce(const std::vector<BlockStep>& steps, double rate, float interval, double start)
{
    constexpr int kClickLength = 64;   // shorter than any interval here lasts
    ClickTimeline t(kClickLength, kClickLength);
    // The rate is the process's: engines made later start at it.
    struct RestoreRate {
        float rate = defaultSampleRate;
        ~RestoreRate() { defaultSampleRate = rate; }
    } restoreRate;
    t.rig.host.setSampleRate(rate);
    // The ramps have no file to resample from: as they were, at every rate.
    t.rig.host.clicks[0]->samples = renderrig::rampClick("Normal", kClickLength, 1.0f, 1.0f)->samples;
    t.rig.host.clicks[1]->samples = renderrig::rampClick("Accent", kClickLength, -1.0f, -1.0f)->samples;
    t.rig.host.setClickInterval(interval);
    t.rig.host.setPpqPos(start);
    t.rig.host.setMetronomeOn(true);

    struct Block {
        long firstFrame;
        long double beat;           // of the first frame
        long double framesPerBeat;
    };
    std::vector<Block> blocks;
    long double beat = start + steps[0].frames * static_cast<long double>(steps[0].tempo) / (60.0L * rate);
    long frame = 0;
    for (const BlockStep& step : steps) {
        t.rig.host.setTempo(step.tempo);
        t.block(step.frames);
        const long double framesPerBeat = 60.0L * rate / step.tempo;
        blocks.push_back({frame, beat, framesPerBeat});
        beat += step.frames / framesPerBeat;
        frame += step.frames;
    }
    // The clicks heard: a click's first sample is +1 (normal) or -1 (accent);
    // no two overlap, so nothing else is ±1.
    std::vector<std::pair<long, bool>> heard;
    for (long f = 0; f < frame; ++f) {
        if (t.left[f] == 1.0f || t.left[f] == -1.0f)
            heard.push_back({f, t.left[f] < 0.0f});
    }
    // Grid points are whole multiples of the interval, exact in float here.
    const long found = static_cast<long>(std::floor(blocks[0].beat / interval + 0.5L));
    size_t next = 0;
    size_t b = 0;
    for (long k = found + 1;; ++k) {
        const long double point = static_cast<long double>(interval) * k;
        while (b + 1 < blocks.size() && blocks[b + 1].beat <= point)
            ++b;
        const long double at = (point - blocks[b].beat) * blocks[b].framesPerBeat;
        const long expected = blocks[b].firstFrame + std::lround(static_cast<double>(at));
        if (expected >= frame)
            break;
        // Exactly half way between two frames, either is the nearest.
        const bool halfWay = std::fabs(at - std::floor(at) - 0.5L) < 1e-3L;
        const std::string where = "grid point " + std::to_string(static_cast<double>(point));
        if (next >= heard.size())
            return where + " never heard (expected at frame " + std::to_string(expected) + ")";
        if (heard[next].first != expected && !(halfWay && std::labs(heard[next].first - expected) == 1))
            return where + ": heard at frame " + std::to_string(heard[next].first) + ", expected " +
                   std::to_string(expected);
        if (heard[next].second != (std::fmod(static_cast<double>(point), 4.0) == 0.0))
            return where + ": wrong sound";
        ++next;
    }
    if (next < 2)
        return "too few grid points in the run";
    if (next < heard.size())
        return "an extra click at frame " + std::to_string(heard[next].first);
    return "";
}

// A pseudo-random sequence, the same on every run.
struct Sequence {
    unsigned seed;
    unsigned next()
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    }
};

}  // namespace

TEST(MetronomeRender, EveryGridPointIsHeardOnceWhenBlocksAndTempiChange)
{
    struct Case {
        std::string name;
        float interval;
        std::vector<BlockStep> steps;
    };
    // Runs of about `seconds` at `rate`, blocks and tempi given by `step`.
    auto run = [](double seconds, double rate, auto step) {
        std::vector<BlockStep> steps;
        for (long frames = 0, n = 0; frames < seconds * rate; ++n) {
            steps.push_back(step(n));
            frames += steps.back().frames;
        }
        return steps;
    };
    for (double rate : {22050.0, 44100.0, 96000.0}) {
        std::vector<Case> cases;
        const std::string at = " at " + std::to_string(static_cast<int>(rate)) + " Hz";
        // More grid points than blocks: several start in one block.
        for (float interval : {0.125f, 0.25f})
            cases.push_back({"2048 frames, 300 bpm" + at, interval,
                             run(6, rate, [](long) { return BlockStep{2048, 300.0}; })});
        cases.push_back({"64 and 2048 frames, 300 bpm" + at, 0.125f,
                         run(6, rate, [](long n) { return BlockStep{n % 2 == 0 ? 64 : 2048, 300.0}; })});
        // Tap tempo: a new tempo every 7 blocks, from the slowest to the fastest.
        for (float interval : {0.125f, 1.0f}) {
            cases.push_back({"2048 frames, tempo every 7 blocks" + at, interval, run(12, rate, [](long n) {
                                 constexpr double tempi[] = {120.0, 300.0, 30.0, 180.0, 95.0, 300.0, 61.0, 240.0};
                                 return BlockStep{2048, tempi[(n / 7) % 8]};
                             })});
        }
        // Every block size from 64 to 2048 and tempo from 30 to 300, mixed.
        for (float interval : {0.125f, 0.5f, 4.0f}) {
            Sequence random{12345u + static_cast<unsigned>(rate) + static_cast<unsigned>(interval * 8)};
            cases.push_back({"random blocks and tempi" + at, interval,
                             run(interval > 1.0f ? 40 : 12, rate, [&random](long) {
                                 return BlockStep{64 + static_cast<int>(random.next() % 1985),
                                                  30.0 + random.next() % 271};
                             })});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", interval " + std::to_string(c.interval));
            EXPECT_EQ(checkEveryGridPointOnce(c.steps, rate, c.interval, 10.3), "");
        }
    }
}

TEST(MetronomeRender, APositionJumpPlaysNoneOfThePointsItPasses)
{
    ClickTimeline t(300, 300);
    t.rig.host.setPpqPos(10.3);
    t.rig.host.setMetronomeOn(true);
    t.run(ClickTimeline::frameOf(11.5, 10.3));
    const long jumpedAt = static_cast<long>(t.left.size());
    // Forward to 20.7: 12 to 20 never sound; 21 sounds on its frame, and 24
    // with the first-beat sound.
    t.rig.host.setPpqPos(20.7);
    t.run(ClickTimeline::frameOf(24.2, 20.7));
    EXPECT_EQ(compare(t.left, {{ClickTimeline::frameOf(11.0, 10.3), ramp(0, 300, 1)},
                               {jumpedAt + ClickTimeline::frameOf(21.0, 20.7), ramp(0, 300, 1)},
                               {jumpedAt + ClickTimeline::frameOf(22.0, 20.7), ramp(0, 300, 1)},
                               {jumpedAt + ClickTimeline::frameOf(23.0, 20.7), ramp(0, 300, 1)},
                               {jumpedAt + ClickTimeline::frameOf(24.0, 20.7), ramp(0, 300, -1)}}),
              "");
}

TEST(MetronomeRender, MovingTheTransportBackRestartsTheGrid)
{
    ClickTimeline t(300, 300);
    t.rig.host.setPpqPos(10.3);
    t.rig.host.setMetronomeOn(true);
    t.run(ClickTimeline::frameOf(14.2, 10.3));
    ASSERT_EQ(t.rig.host.lastClickPpq.load(), 14.0);
    t.left.clear();
    // Back to 2.3: the grid is found again (silent at 2), then 3 and 4 sound.
    t.rig.host.setPpqPos(2.3);
    t.run(ClickTimeline::frameOf(4.2, 2.3));
    EXPECT_EQ(compare(t.left, {{ClickTimeline::frameOf(3.0, 2.3), ramp(0, 300, 1)},
                               {ClickTimeline::frameOf(4.0, 2.3), ramp(0, 300, -1)}}),
              "");
}

TEST(MetronomeRender, SettingThePositionNeverLosesToTheBlocksAdvance)
{
    // A thread sets the position again and again while 1-frame blocks run:
    // every set must hold until the next block moves it on by exactly one
    // frame's worth, never be overwritten by a block that read before it.
    // Only a set that blocks run beside says anything, so the setter goes on
    // until it has seen enough of them (blocks counted by the sample
    // position moving between its set and its check), within a bound.
    renderrig::Rig rig;
    std::atomic<bool> done{false};
    long lost = 0;
    long overlapped = 0;
    long sets = 0;
    std::thread setter([&] {
        constexpr long kOverlaps = 100;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (long n = 0; overlapped < kOverlaps && std::chrono::steady_clock::now() < deadline; ++n) {
            const double target = 1000.0 + static_cast<double>(n);
            const double blocksBefore = rig.host.timeInfoCopy().samplePos;
            rig.host.setPpqPos(target);
            const VstTimeInfo now = rig.host.timeInfoCopy();
            // Only a set and whole blocks after it: at least the target.
            if (now.ppqPos < target)
                ++lost;
            if (now.samplePos != blocksBefore)
                ++overlapped;
            ++sets;
        }
        done.store(true);
    });
    while (!done.load())
        rig.render(1);
    setter.join();
    EXPECT_EQ(lost, 0) << "of " << sets << " sets";
    ASSERT_GT(overlapped, 0) << "no block ran while the position was set, in " << sets << " sets";
}
