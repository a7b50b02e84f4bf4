/*
 * Checks how the renderer mixes hosted drummers into enabled output pairs and meters them, all
 * through a Rig that holds the host, sixteen output buffers preset to kSentinel, and recording
 * mixers whose reports and call counts the tests read. The MixCase table drives the main test:
 * each setup lambda adds drummers and sets gains, mutes, solos, routes and enabled pairs, one
 * renderReporting call renders, then every buffer frame and both report maps are compared exactly.
 * Levels are multiples of 1/64 or simple halves, so sums and gains stay exact in float. Further
 * tests cover report cadence, peak reset, frame clamping, transport advance and one-output
 * drummers.
 */
#include "engine/RenderRig.h"

#include <gtest/gtest.h>

#include <functional>

using renderrig::kSentinel;
using renderrig::Levels;
using renderrig::Rig;

namespace {

// Block size for most tests; at 256 frames the drummer and master meters first report on the 17th
// block.
constexpr int kFrames = 256;
// Short name for the sentinel: a buffer expected to hold S was never written.
constexpr float S = kSentinel;

// Assigns the listed levels to outputs 0, 1, ... in order; outputs beyond the list keep their
// current level.
void setLevels(testdrummer::TestDrummerControl& drummer, std::initializer_list<float> levels)
{
    int c = 0;
    for (float level : levels)
        drummer.level[c++] = level;
}

// Drummer A (2 outputs: 1/4, 1/2) and B (2 outputs: 1/8, 1/16).
testdrummer::TestDrummerControl& drummerA(Rig& rig, int slot = 0)
{
    // A and B load the same two-output plugin; the default slots put A in 0 and B in 1, so they
    // can be mixed together.
    auto& d = rig.addDrummer("TestDrummer2.vst", slot);
    setLevels(d, {0.25f, 0.5f});
    return d;
}

testdrummer::TestDrummerControl& drummerB(Rig& rig, int slot = 1)
{
    auto& d = rig.addDrummer("TestDrummer2.vst", slot);
    setLevels(d, {0.125f, 0.0625f});
    return d;
}

// A 16-output drummer whose output c is (c + 1) / 64.
testdrummer::TestDrummerControl& drummer16(Rig& rig, int slot)
{
    // Each output gets a distinct level, so any misrouted channel shows up as a wrong sum.
    auto& d = rig.addDrummer("TestDrummer16.vst", slot);
    for (int c = 0; c < 16; ++c)
        d.level[c] = static_cast<float>(c + 1) / 64.0f;
    return d;
}

// q64(n) is drummer16's output n - 1; n/64 is exact in float, so equality checks need no
// tolerance.
constexpr float q64(int n) { return static_cast<float>(n) / 64.0f; }

// buffers holds one expected value per output buffer, applied to every frame of the block; levels
// is keyed by slot or MASTER_CHANNEL, channelLevels by (slot, channel).
struct MixCase {
    const char* name;
    std::function<void(Rig&)> setup;
    std::array<float, 16> buffers;               // every frame of the block; S = untouched
    std::map<int, Levels> levels;                // the drummer and master reports, exactly
    std::map<std::pair<int, int>, Levels> channelLevels;  // the per-channel reports, exactly
};

const MixCase kMixCases[] = {
    {"no drummer: the enabled pair is zeroed",
     [](Rig&) {},
     {0, 0, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{MASTER_CHANNEL, {0, 0}}},
     {}},
    {"one drummer",
     [](Rig& r) { drummerA(r); },
     {0.25f, 0.5f, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0.25f, 0.5f}}, {MASTER_CHANNEL, {0.25f, 0.5f}}},
     {}},
    {"drummer gain before the meters, master gain after",
     [](Rig& r) {
         drummerA(r);
         r.host.setSlotVolume(0, 0.5f);
         // The slot gain halves A to 0.125/0.25, which its meter reports; master gain 2.0 then
         // restores 0.25/0.5 in the buffers and on the master meter.
         r.host.setMasterVolume(2.0);
     },
     {0.25f, 0.5f, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0.125f, 0.25f}}, {MASTER_CHANNEL, {0.25f, 0.5f}}},
     {}},
    {"a muted drummer leaves its pair without a contributor",
     [](Rig& r) {
         drummerA(r);
         r.host.setSlotMute(0, true);
     },
     {0, 0, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0, 0}}, {MASTER_CHANNEL, {0, 0}}},
     {}},
    {"two drummers add",
     [](Rig& r) {
         drummerA(r);
         drummerB(r);
     },
     {0.375f, 0.5625f, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0.25f, 0.5f}}, {1, {0.125f, 0.0625f}}, {MASTER_CHANNEL, {0.375f, 0.5625f}}},
     {}},
    {"only the soloed drummer is mixed",
     [](Rig& r) {
         drummerA(r);
         drummerB(r);
         // With slot 1 soloed, slot 0 still reports, but at 0/0, as it was not mixed.
         r.host.setSlotSolo(1, true, false);
     },
     {0.125f, 0.0625f, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0, 0}}, {1, {0.125f, 0.0625f}}, {MASTER_CHANNEL, {0.125f, 0.0625f}}},
     {}},
    {"master mute silences the pair; drummers still meter",
     [](Rig& r) {
         drummerA(r);
         r.host.setMasterMute(true);
     },
     {0, 0, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0.25f, 0.5f}}, {MASTER_CHANNEL, {0, 0}}},
     {}},
    {"a one-output drummer is heard the same on both sides",
     [](Rig& r) { setLevels(r.addDrummer("TestDrummer1.vst", 0), {0.25f}); },
     {0.25f, 0.25f, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0.25f, 0.25f}}, {MASTER_CHANNEL, {0.25f, 0.25f}}},
     {}},
    {"a drummer without outputs contributes nothing",
     [](Rig& r) { r.addDrummer("TestDrummer0.vst", 0); },
     {0, 0, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0, 0}}, {MASTER_CHANNEL, {0, 0}}},
     {}},
    {"a 16-output drummer after a 2-output one fills every enabled pair",
     [](Rig& r) {
         drummerA(r);
         // Slot 3's report {15/64, 16/64} is the largest of its left and right outputs; the master
         // reports pair 0, the loudest pair.
         drummer16(r, 3);
         r.enablePairs({0, 1, 2, 3, 4, 5, 6, 7});
     },
     {0.25f + q64(1), 0.5f + q64(2), q64(3), q64(4), q64(5), q64(6), q64(7), q64(8), q64(9), q64(10),
      q64(11), q64(12), q64(13), q64(14), q64(15), q64(16)},
     {{0, {0.25f, 0.5f}}, {3, {q64(15), q64(16)}}, {MASTER_CHANNEL, {0.25f + q64(1), 0.5f + q64(2)}}},
     {}},
    {"a pair beyond a drummer's outputs is zeroed, disabled pairs untouched",
     [](Rig& r) {
         drummerA(r);
         // Pairs 1 and 5 are enabled but A has only one pair, so they are zeroed; pairs never
         // enabled keep the sentinel.
         r.enablePairs({0, 1, 5});
     },
     {0.25f, 0.5f, 0, 0, S, S, S, S, S, S, 0, 0, S, S, S, S},
     {{0, {0.25f, 0.5f}}, {MASTER_CHANNEL, {0.25f, 0.5f}}},
     {}},
    {"a disabled pair 0 is not written even with a drummer on it",
     [](Rig& r) {
         drummerA(r);
         // With pair 0 disabled, A's output reaches no buffer and its meter reads 0.
         r.enablePairs({1});
     },
     {S, S, 0, 0, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0, 0}}, {MASTER_CHANNEL, {0, 0}}},
     {}},
    {"per-channel mixer defaults: every channel centred on pair 0",
     [](Rig& r) {
         // Every channel sits centred on pair 0 at half level per side: (1 + ... + 16) / 64 / 2 =
         // 136/128 on each side, while the drummer reports only its loudest channel, 16/64 / 2 =
         // 0.125.
         drummer16(r, 2);
         r.host.enableChannelMixer(2);
         r.enablePairs({0, 1});
     },
     {136.0f / 128.0f, 136.0f / 128.0f, 0, 0, S, S, S, S, S, S, S, S, S, S, S, S},
     {{2, {0.125f, 0.125f}}, {MASTER_CHANNEL, {136.0f / 128.0f, 136.0f / 128.0f}}},
     {{{2, 0}, {q64(1) / 2, q64(1) / 2}},   {{2, 1}, {q64(2) / 2, q64(2) / 2}},
      {{2, 2}, {q64(3) / 2, q64(3) / 2}},   {{2, 3}, {q64(4) / 2, q64(4) / 2}},
      {{2, 4}, {q64(5) / 2, q64(5) / 2}},   {{2, 5}, {q64(6) / 2, q64(6) / 2}},
      {{2, 6}, {q64(7) / 2, q64(7) / 2}},   {{2, 7}, {q64(8) / 2, q64(8) / 2}},
      {{2, 8}, {q64(9) / 2, q64(9) / 2}},   {{2, 9}, {q64(10) / 2, q64(10) / 2}},
      {{2, 10}, {q64(11) / 2, q64(11) / 2}}, {{2, 11}, {q64(12) / 2, q64(12) / 2}},
      {{2, 12}, {q64(13) / 2, q64(13) / 2}}, {{2, 13}, {q64(14) / 2, q64(14) / 2}},
      {{2, 14}, {q64(15) / 2, q64(15) / 2}}, {{2, 15}, {q64(16) / 2, q64(16) / 2}}}},
    {"per-channel routes, pans 0 and 1, gain, mutes and a disabled pair",
     [](Rig& r) {
         // Channel 2 centred gives 1.5/64 per side, doubled by its gain to 3/64 in pair 2; channel
         // 3 goes to the disabled pair 3 and, like the muted channels, gets no channel report.
         drummer16(r, 0);
         r.host.enableChannelMixer(0);
         r.host.setChannelPan(0, 0, 0.0f);
         r.host.setChannelPan(0, 1, 1.0f);
         r.host.setChannelRoute(0, 2, 2, false);
         r.host.setChannelVolume(0, 2, false, 2.0f);
         r.host.setChannelRoute(0, 3, 3, false);  // pair 3 is disabled
         // The true last argument mutes each even channel with the next, so channels 4 to 15 are
         // silent.
         for (int ch = 4; ch < 16; ch += 2)
             r.host.setChannelMute(0, ch, true, true);
         r.enablePairs({0, 1, 2});
     },
     {q64(1), q64(2), 0, 0, q64(3), q64(3), S, S, S, S, S, S, S, S, S, S},
     {{0, {q64(3), q64(3)}}, {MASTER_CHANNEL, {q64(3), q64(3)}}},
     {{{0, 0}, {q64(1), 0}}, {{0, 1}, {0, q64(2)}}, {{0, 2}, {q64(3), q64(3)}}}},
    {"channels routed to two pairs in turn: each pair gets its own, each level its channel",
     [](Rig& r) {
         // Pair 0 keeps channels 3 (left, 4/64) and 1 (right, 2/64), pair 1 gets 0 and 2; the
         // master right reads 3/64 from pair 1, so the master meter takes the peak across enabled
         // pairs.
         drummer16(r, 0);
         r.host.enableChannelMixer(0);
         r.host.setChannelRoute(0, 0, 1, false);
         r.host.setChannelRoute(0, 2, 1, false);
         r.host.setChannelPan(0, 0, 0.0f);
         r.host.setChannelPan(0, 1, 1.0f);
         r.host.setChannelPan(0, 2, 1.0f);
         r.host.setChannelPan(0, 3, 0.0f);
         for (int ch = 4; ch < 16; ch += 2)
             r.host.setChannelMute(0, ch, true, true);
         r.enablePairs({0, 1});
     },
     {q64(4), q64(2), q64(1), q64(3), S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {q64(4), q64(3)}}, {MASTER_CHANNEL, {q64(4), q64(3)}}},
     {{{0, 0}, {q64(1), 0}}, {{0, 1}, {0, q64(2)}}, {{0, 2}, {0, q64(3)}}, {{0, 3}, {q64(4), 0}}}},
    {"a soloed channel alone is heard, its level before the drummer gain",
     [](Rig& r) {
         // The channel reports show 5/64 and 6/64 before the slot gain; the buffers and the
         // drummer meter show them halved.
         drummer16(r, 0);
         r.host.enableChannelMixer(0);
         r.host.setChannelSolo(0, 4, true, true, false);  // channels 4 and 5
         r.host.setChannelPan(0, 4, 0.0f);
         r.host.setChannelPan(0, 5, 1.0f);
         r.host.setSlotVolume(0, 0.5f);
     },
     {q64(5) / 2, q64(6) / 2, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {q64(5) / 2, q64(6) / 2}}, {MASTER_CHANNEL, {q64(5) / 2, q64(6) / 2}}},
     {{{0, 4}, {q64(5), 0}}, {{0, 5}, {0, q64(6)}}}},
    {"per-channel mixer beside a drummer without it",
     [](Rig& r) {
         // The solo in slot 1 silences only slot 1's other channels; slot 0 still adds A's output.
         drummerA(r, 0);
         drummer16(r, 1);
         r.host.enableChannelMixer(1);
         r.host.setChannelSolo(1, 0, true, false, false);
         r.host.setChannelPan(1, 0, 0.5f);
     },
     {0.25f + q64(1) / 2, 0.5f + q64(1) / 2, S, S, S, S, S, S, S, S, S, S, S, S, S, S},
     {{0, {0.25f, 0.5f}}, {1, {q64(1) / 2, q64(1) / 2}},
      {MASTER_CHANNEL, {0.25f + q64(1) / 2, 0.5f + q64(1) / 2}}},
     {{{1, 0}, {q64(1) / 2, q64(1) / 2}}}},
};

}  // namespace

TEST(BlockRender, MixesDrummersIntoEnabledPairs)
{
    for (const MixCase& c : kMixCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setup(rig);
        rig.renderReporting(kFrames);
        for (int ch = 0; ch < 16; ++ch) {
            for (int i = 0; i < kFrames; ++i)
                ASSERT_EQ(rig.buffers[ch][i], c.buffers[ch]) << "buffer " << ch << " frame " << i;
            // Frames past the block must stay untouched: the renderer writes only the frames it
            // was given.
            for (int i = kFrames; i < tandorhost::kMaxFrames; ++i)
                ASSERT_EQ(rig.buffers[ch][i], kSentinel) << "buffer " << ch << " frame " << i;
        }
        // Whole-map equality: an unexpected slot or channel report fails the case just as a wrong
        // level does.
        EXPECT_EQ(rig.mixer.reports, c.levels);
        EXPECT_EQ(rig.channelMixer.reports, c.channelLevels);
    }
}

// The meters take magnitudes: negative samples still report 0.25/0.5.
TEST(BlockRender, NegativeOutputRaisesPeaksByItsMagnitude)
{
    Rig rig;
    auto& drummer = drummerA(rig);
    drummer.signal.store(testdrummer::kSignalNegativeOnly);
    rig.renderReporting(kFrames);
    EXPECT_EQ(rig.buffers[0][0], -0.25f);
    EXPECT_EQ(rig.buffers[0][1], -0.125f);
    EXPECT_EQ(rig.mixer.reports[0], (Levels{0.25f, 0.5f}));
    EXPECT_EQ(rig.mixer.reports[MASTER_CHANNEL], (Levels{0.25f, 0.5f}));
}

// Each report makes two mixer calls, one for slot 0 and one for the master.
TEST(BlockRender, DrummerAndMasterLevelsAccumulateUntilTheReportingBlock)
{
    Rig rig;
    auto& drummer = drummerA(rig);
    rig.render(kFrames);                 // counter 0 -> 256: no report
    EXPECT_EQ(rig.mixer.calls, 0);
    drummer.level[0] = 0.125f;           // quieter blocks keep the earlier peak
    for (int b = 0; b < 15; ++b)
        rig.render(kFrames);
    EXPECT_EQ(rig.mixer.calls, 0);
    rig.render(kFrames);                 // the 17th block reports
    EXPECT_EQ(rig.mixer.reports[0], (Levels{0.25f, 0.5f}));
    EXPECT_EQ(rig.mixer.reports[MASTER_CHANNEL], (Levels{0.25f, 0.5f}));
    EXPECT_EQ(rig.mixer.calls, 2);

    // After the report the peaks start again from the quieter signal.
    for (int b = 0; b < 17; ++b)
        rig.render(kFrames);
    EXPECT_EQ(rig.mixer.calls, 4);
    EXPECT_EQ(rig.mixer.reports[0], (Levels{0.125f, 0.5f}));
}

// The cases fit a report on the block that takes the frame count past 4096, after which the count
// restarts: 17 × 256 = 4352 and 3 × 2048 = 6144 frames per report.
TEST(BlockRender, MeterCadenceFollowsBlockSize)
{
    struct Case {
        int frames;
        int blocks;
        int reports;
    };
    for (const Case& c : {Case{256, 17, 1}, Case{256, 34, 2}, Case{2048, 3, 1}, Case{2048, 9, 3}}) {
        Rig rig;
        drummerA(rig);
        for (int b = 0; b < c.blocks; ++b)
            rig.render(c.frames);
        EXPECT_EQ(rig.mixer.calls, 2 * c.reports) << c.frames << " frames, " << c.blocks << " blocks";
    }
}

// Muting before the report drops the peaks the unmuted block gathered.
TEST(BlockRender, MasterMeterFallsWhenNothingIsMixedAnyMore)
{
    Rig rig;
    drummerA(rig);
    rig.render(kFrames);
    rig.host.setSlotMute(0, true);
    rig.renderReporting(kFrames);
    // The unmuted block's peaks are dropped: the master reports silence.
    EXPECT_EQ(rig.mixer.reports[MASTER_CHANNEL], (Levels{0, 0}));
    // With the slot empty, only the master reports.
    rig.host.removeEffect(0);
    rig.mixer.reports.clear();
    rig.renderReporting(kFrames);
    EXPECT_EQ(rig.mixer.reports, (std::map<int, Levels>{{MASTER_CHANNEL, {0, 0}}}));
}

// The reporting block after removal must clear slot 0's peaks, or the silent newcomer would report
// A's levels.
TEST(BlockRender, NextDrummerInASlotNeverReportsTheRemovedOnesPeaks)
{
    Rig rig;
    drummerA(rig);
    rig.render(kFrames);   // peaks gathered, not yet reported
    rig.host.removeEffect(0);
    rig.renderReporting(kFrames);
    rig.addDrummer("TestDrummer2.vst", 0).signal.store(testdrummer::kSignalSilence);
    rig.renderReporting(kFrames);
    EXPECT_EQ(rig.mixer.reports[0], (Levels{0, 0}));
}

// Channel meters report every block, 16 calls each, long before the drummer and master meters
// reach their report.
TEST(BlockRender, ChannelLevelsAreReportedEveryBlock)
{
    Rig rig;
    drummer16(rig, 0);
    rig.host.enableChannelMixer(0);
    for (int b = 0; b < 5; ++b)
        rig.render(kFrames);
    EXPECT_EQ(rig.channelMixer.calls, 5 * 16);
    EXPECT_EQ(rig.mixer.calls, 0);
}

// A 4096-frame request renders 2048: the drummer sees 2048, the last of those frames is written
// and samplePos moves 2048.
TEST(BlockRender, FramesAreCutTo2048)
{
    Rig rig;
    auto& drummer = drummerA(rig);
    rig.render(4096);
    EXPECT_EQ(drummer.lastFrames.load(), 2048);
    EXPECT_EQ(rig.buffers[0][2047], 0.25f);
    EXPECT_EQ(rig.host.timeInfo.samplePos, 2048.0);
}

// At 120 bpm, 441 frames are 0.01 s, or 0.02 quarter notes at 44100 Hz; at 60 bpm the next block
// adds 0.01.
TEST(BlockRender, TransportMovesWithTheTempoEveryBlock)
{
    Rig rig;
    rig.render(441);
    EXPECT_DOUBLE_EQ(rig.host.timeInfo.ppqPos, 0.02);
    EXPECT_EQ(rig.host.timeInfo.samplePos, 441.0);
    EXPECT_EQ(rig.host.timeInfo.flags & kVstTransportChanged, 0);
    rig.host.setTempo(60.0);
    rig.render(441);
    EXPECT_DOUBLE_EQ(rig.host.timeInfo.ppqPos, 0.03);

    // The bar start moves one bar once the position is past the bar's end.
    rig.host.setPpqPos(4.0);
    rig.render(441);
    EXPECT_EQ(rig.host.timeInfo.barStartPos, 4.0);
    rig.host.setTimeSigNumerator(3);
    rig.host.setPpqPos(6.99);
    rig.render(441);
    EXPECT_EQ(rig.host.timeInfo.barStartPos, 4.0);
    rig.render(441);
    EXPECT_EQ(rig.host.timeInfo.barStartPos, 7.0);
}

// A one-output drummer: the plain mix hears its output on both sides; its
// per-channel mixer has that one channel, whose strip takes all of it
// (mute, gain, pan, route), with no hidden second copy at centre.
TEST(BlockRender, OneOutputDrummerHasOneChannelUnderItsStrip)
{
    // Pairs 0 and 1 are expected as left/right, left1/right1; the drummer's single output is 0.5.
    struct Case {
        const char* name;
        std::function<void(Rig&)> setup;
        float left, right;      // pair 0
        float left1, right1;    // pair 1
    };
    const Case cases[] = {
        {"plain mix: both sides", [](Rig&) {}, 0.5f, 0.5f, 0, 0},
        {"per-channel mixer, centre", [](Rig& r) { r.host.enableChannelMixer(0); }, 0.25f, 0.25f, 0, 0},
        {"muted",
         [](Rig& r) {
             r.host.enableChannelMixer(0);
             r.host.setChannelMute(0, 0, true, false);
         },
         0, 0, 0, 0},
        {"hard left at double gain",
         [](Rig& r) {
             r.host.enableChannelMixer(0);
             r.host.setChannelPan(0, 0, 0.0f);
             r.host.setChannelVolume(0, 0, false, 2.0f);
         },
         1.0f, 0, 0, 0},
        {"routed to pair 1",
         [](Rig& r) {
             r.host.enableChannelMixer(0);
             r.host.setChannelRoute(0, 0, 1, false);
         },
         0, 0, 0.25f, 0.25f},
        {"a stereo mute reaches no second channel",
         [](Rig& r) {
             r.host.enableChannelMixer(0);
             r.host.setChannelMute(0, 0, true, true);
         },
         0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        auto& d = r.addDrummer("TestDrummer1.vst", 0);
        setLevels(d, {0.5f});
        // Pair 1 is enabled so a route to it is audible and otherwise reads 0.
        r.enablePairs({0, 1});
        c.setup(r);
        r.render(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(r.buffers[0][i], c.left) << i;
            ASSERT_EQ(r.buffers[1][i], c.right) << i;
            ASSERT_EQ(r.buffers[2][i], c.left1) << i;
            ASSERT_EQ(r.buffers[3][i], c.right1) << i;
        }
    }
}
