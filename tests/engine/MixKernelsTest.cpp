/*
 * Checks the stereo mix kernels against hand-worked values and against plain per-sample loops.
 * mixPannedChannel and mixPannedChannels spread a mono source over left and right by volume, pan
 * and slot gain, mixStereoSource scales a ready pair, applyMaster scales or mutes the summed pair,
 * and addClick adds one signal to both sides. Each kernel overwrites or adds to its destination
 * according to its flag. Every peak it updates is a running maximum of magnitudes that keeps any
 * larger value already held. The plain loops fix the exact arithmetic, so the kernels must match
 * them bit for bit, including the left side formed in double.
 */
#include "engine/mix/MixKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
// Four frames are enough for the hand-worked cases; the bit-exact tests use their own 300-sample
// buffers.
constexpr int kFrames = 4;
using Buffer = std::array<float, kFrames>;
}

TEST(MixKernels, PannedChannelFollowsPanLawAndGains)
{
    // Gains for a unit sample: left is volume·(1−pan)·slotGain, right volume·pan·slotGain; pan
    // 0.25, volume 2, slot gain 0.5 gives 2·0.75·0.5 = 0.75 and 2·0.25·0.5 = 0.25.
    struct Case {
        float pan;
        float volume;
        float slotGain;
        float expectLeft;    // for a source sample of 1.0
        float expectRight;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
        {1.0f, 1.0f, 1.0f, 0.0f, 1.0f},
        {0.5f, 1.0f, 1.0f, 0.5f, 0.5f},
        {0.5f, 0.5f, 2.0f, 0.5f, 0.5f},
        {0.25f, 2.0f, 0.5f, 0.75f, 0.25f},
    };
    for (const Case& c : cases) {
        // Samples of 1, −1, 0.5 and 0 show the gain scales sign and size alike, with the peak
        // magnitude reached at the first two frames.
        const Buffer source{1.0f, -1.0f, 0.5f, 0.0f};
        Buffer L{}, R{};
        PeakPair slotPeak;
        const PeakPair own = mixPannedChannel(L.data(), R.data(), source.data(), kFrames,
                                              c.volume, c.pan, c.slotGain, false, slotPeak);
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_FLOAT_EQ(L[i], c.expectLeft * source[i]) << "pan " << c.pan << " frame " << i;
            EXPECT_FLOAT_EQ(R[i], c.expectRight * source[i]) << "pan " << c.pan << " frame " << i;
        }
        // Channel peaks are before the slot gain; the slot's after it.
        EXPECT_FLOAT_EQ(own.left, c.volume * (1.0f - c.pan));
        // With pan 0.25 and volume 2 the channel's own right peak is 0.5, while the slot sees it
        // scaled by 0.5 to 0.25.
        EXPECT_FLOAT_EQ(own.right, c.volume * c.pan);
        EXPECT_FLOAT_EQ(slotPeak.left, c.expectLeft);
        EXPECT_FLOAT_EQ(slotPeak.right, c.expectRight);
    }
}

TEST(MixKernels, LeftSideOfPanIsFormedInDoublePrecision)
{
    // 0.3f is not exact: 1 - pan in float and in double give different left samples.
    const float x = 0.7f;
    const float pan = 0.3f;
    const Buffer source{x, x, x, x};
    Buffer L{}, R{};
    PeakPair slotPeak;
    mixPannedChannel(L.data(), R.data(), source.data(), kFrames, 1.0f, pan, 1.0f, false, slotPeak);
    // The expected left sample follows the kernel's route: widen to double, subtract and multiply
    // there, round once back to float; the right side stays a plain float product.
    EXPECT_EQ(L[0], static_cast<float>(static_cast<double>(x) * (1.0 - static_cast<double>(pan))));
    EXPECT_EQ(R[0], x * pan);
}

TEST(MixKernels, PeaksAreMagnitudes)
{
    // The largest magnitude, 0.75, comes from a negative sample; a maximum of signed values would
    // read 0.125.
    const Buffer source{-0.25f, -0.75f, -0.5f, 0.125f};
    Buffer L{}, R{};
    PeakPair slotPeak;
    mixStereoSource(L.data(), R.data(), source.data(), source.data(), kFrames, 1.0f, false, slotPeak);
    EXPECT_FLOAT_EQ(slotPeak.left, 0.75f);
    EXPECT_FLOAT_EQ(slotPeak.right, 0.75f);

    PeakPair master;
    // Master gain 2 doubles the mixed samples in place, so the master peak becomes 1.5 and L[1]
    // keeps its sign at −1.5.
    applyMaster(L.data(), R.data(), kFrames, 2.0f, false, master);
    EXPECT_FLOAT_EQ(master.left, 1.5f);
    EXPECT_FLOAT_EQ(L[1], -1.5f);
}

TEST(MixKernels, SecondContributorAddsFirstOverwrites)
{
    const Buffer a{1.0f, 2.0f, 3.0f, 4.0f};
    const Buffer b{0.5f, 0.5f, 0.5f, 0.5f};
    // Buffers start at 9 so that an overwrite by the first call is told apart from an add.
    Buffer L{9, 9, 9, 9}, R{9, 9, 9, 9};
    PeakPair slotPeak;
    mixStereoSource(L.data(), R.data(), a.data(), b.data(), kFrames, 1.0f, false, slotPeak);
    // Adds twice b on the left and twice a on the right onto the first call's a and b: L = a + 1,
    // R = 0.5 + 2a.
    mixStereoSource(L.data(), R.data(), b.data(), a.data(), kFrames, 2.0f, true, slotPeak);
    EXPECT_EQ(L, (Buffer{2.0f, 3.0f, 4.0f, 5.0f}));
    EXPECT_EQ(R, (Buffer{2.5f, 4.5f, 6.5f, 8.5f}));
    // The slot peak tracks each call's contributions, not the summed buffers: left 4 comes from a
    // in the first call, right 8 from 2·4 in the second, while the sums reach 5 and 8.5.
    EXPECT_FLOAT_EQ(slotPeak.left, 4.0f);
    EXPECT_FLOAT_EQ(slotPeak.right, 8.0f);
}

TEST(MixKernels, MasterMuteZeroesPairAndClearsPeaks)
{
    Buffer L{1, -2, 3, 4}, R{1, 2, 3, 4};
    // Peaks seeded at 0.9 and 0.8 show that a mute sets them to zero instead of keeping the
    // running maximum.
    PeakPair master{0.9f, 0.8f};
    applyMaster(L.data(), R.data(), kFrames, 1.0f, true, master);
    EXPECT_EQ(L, (Buffer{}));
    EXPECT_EQ(R, (Buffer{}));
    EXPECT_EQ(master.left, 0.0f);
    EXPECT_EQ(master.right, 0.0f);
}

TEST(MixKernels, ClickGoesToBothSides)
{
    Buffer L{1, 1, 1, 1}, R{2, 2, 2, 2};
    const Buffer click{0.0f, 0.5f, -0.5f, 0.0f};
    addClick(L.data(), R.data(), click.data(), kFrames);
    EXPECT_EQ(L, (Buffer{1.0f, 1.5f, 0.5f, 1.0f}));
    EXPECT_EQ(R, (Buffer{2.0f, 2.5f, 1.5f, 2.0f}));
}

TEST(MixKernels, VectorLoopsMatchThePlainScalarArithmeticBitForBit)
{
    // The plain per-sample arithmetic the kernels must reproduce exactly,
    // whatever width they run at: odd tails, every kind of pan, peaks that
    // start high or low.
    std::vector<float> source(300), base(300);
    // Every seventh sample is scaled to 3e5 so the maxima fall on scattered frames and sizes
    // differ widely.
    for (int i = 0; i < 300; ++i) {
        source[i] = std::sin(0.37f * static_cast<float>(i)) * (i % 7 == 0 ? 3.0e5f : 0.8f);
        base[i] = std::cos(0.11f * static_cast<float>(i)) * 0.3f;
    }
    // Counts of 1, 3, 7, 255 and 300 leave odd remainders; pan 1e-10 makes the right side tiny
    // while the left keeps almost the whole sample.
    for (int frames : {1, 3, 4, 7, 64, 255, 300}) {
        for (float pan : {0.0f, 0.3f, 0.37f, 0.5f, 0.61f, 1.0f, 1e-10f}) {
            for (bool add : {false, true}) {
                // A starting peak of 1e9 exceeds every sample, so the kernel must keep it; with 0
                // the samples set it. The channel's own peak starts from zero either way.
                for (float startPeak : {0.0f, 1.0e9f}) {
                    SCOPED_TRACE(std::to_string(frames) + " frames, pan " + std::to_string(pan));
                    std::vector<float> L = base, R = base, eL = base, eR = base;
                    PeakPair peak{startPeak, startPeak / 2};
                    const PeakPair own = mixPannedChannel(L.data(), R.data(), source.data(), frames, 0.7f, pan,
                                                          1.3f, add, peak);
                    float oL = 0, oR = 0, pL = startPeak, pR = startPeak / 2;
                    for (int i = 0; i < frames; ++i) {
                        const float x = 0.7f * source[i];
                        const float l = static_cast<float>(x * (1.0 - static_cast<double>(pan)));
                        const float r = x * pan;
                        oL = std::max(oL, std::fabs(l));
                        oR = std::max(oR, std::fabs(r));
                        eL[i] = add ? eL[i] + l * 1.3f : l * 1.3f;
                        eR[i] = add ? eR[i] + r * 1.3f : r * 1.3f;
                        pL = std::max(pL, std::fabs(l * 1.3f));
                        pR = std::max(pR, std::fabs(r * 1.3f));
                    }
                    ASSERT_EQ(L, eL);
                    ASSERT_EQ(R, eR);
                    EXPECT_EQ(own.left, oL);
                    EXPECT_EQ(own.right, oR);
                    EXPECT_EQ(peak.left, pL);
                    EXPECT_EQ(peak.right, pR);

                    std::vector<float> sL = base, sR = base, tL = base, tR = base;
                    PeakPair stereoPeak{startPeak, 0.0f};
                    // Here pan serves only as a plain gain for the stereo and master kernels.
                    mixStereoSource(sL.data(), sR.data(), source.data(), base.data(), frames, pan, add, stereoPeak);
                    float qL = startPeak, qR = 0.0f;
                    for (int i = 0; i < frames; ++i) {
                        const float cL = pan * source[i], cR = pan * base[i];
                        tL[i] = add ? tL[i] + cL : cL;
                        tR[i] = add ? tR[i] + cR : cR;
                        qL = std::max(qL, std::fabs(cL));
                        qR = std::max(qR, std::fabs(cR));
                    }
                    ASSERT_EQ(sL, tL);
                    ASSERT_EQ(sR, tR);
                    EXPECT_EQ(stereoPeak.left, qL);
                    EXPECT_EQ(stereoPeak.right, qR);

                    PeakPair master{startPeak, 0.0f};
                    // The master kernel runs on the stereo result, so its expectation multiplies
                    // the already checked tL and tR in place.
                    applyMaster(sL.data(), sR.data(), frames, pan, false, master);
                    float mL = startPeak, mR = 0.0f;
                    for (int i = 0; i < frames; ++i) {
                        tL[i] *= pan;
                        tR[i] *= pan;
                        mL = std::max(mL, std::fabs(tL[i]));
                        mR = std::max(mR, std::fabs(tR[i]));
                    }
                    ASSERT_EQ(sL, tL);
                    EXPECT_EQ(master.left, mL);
                    EXPECT_EQ(master.right, mR);
                }
            }
        }
    }
}

namespace {

// One channel at a time into L and R, per sample, as the pan law reads.
PeakPair plainPannedChannel(std::vector<float>& L, std::vector<float>& R, const std::vector<float>& source,
                            int frames, float volume, float pan, float slotGain, bool add, PeakPair& slotPeak)
{
    // The returned peaks cover this channel before slot gain; slotPeak keeps growing across
    // channels because the caller passes the same object for each.
    PeakPair own;
    for (int i = 0; i < frames; ++i) {
        // The kernels read a plug-in's NaN or infinity as +0.
        const float x = volume * (std::isfinite(source[i]) ? source[i] : 0.0f);
        const float l = static_cast<float>(x * (1.0 - static_cast<double>(pan)));
        const float r = x * pan;
        own.left = std::max(own.left, std::fabs(l));
        own.right = std::max(own.right, std::fabs(r));
        const float cL = l * slotGain;
        const float cR = r * slotGain;
        L[i] = add ? L[i] + cL : cL;
        R[i] = add ? R[i] + cR : cR;
        slotPeak.left = std::max(slotPeak.left, std::fabs(cL));
        slotPeak.right = std::max(slotPeak.right, std::fabs(cR));
    }
    return own;
}

bool sameBits(float a, float b)
{
    // Compares representations, so +0 and −0 differ and a result must match even the sign of a
    // zero; the caller handles NaNs apart, as their bits may differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(MixKernels, ChannelsOfOnePairInOnePassMatchOneChannelAtATime)
{
    // Sources with zeros, negative zeros, huge and tiny values, a NaN and an
    // infinity (read as 0 and counted, in the same pass); gains and volumes
    // up to overflow and infinity; every rounding mode, as a plug-in may
    // leave one set.
    constexpr int kMax = 300;
    // The rules apply in order, so where several meet the later wins: a multiple of 13 zeroes even
    // a 3e30 sample, and 1e-40 then scales whatever remains.
    std::vector<std::vector<float>> sources(9, std::vector<float>(kMax));
    for (int c = 0; c < 9; ++c) {
        for (int i = 0; i < kMax; ++i) {
            float v = std::sin(0.37f * static_cast<float>(i + 31 * c)) * 0.8f;
            // These samples overflow to infinity once multiplied by volume 1e30 or slot gain 1e30.
            if ((i + c) % 11 == 0) v *= 3.0e30f;
            if ((i + c) % 13 == 0) v = (c % 2 == 0) ? 0.0f : -0.0f;
            // 0.8·1e-40 and smaller lie below the least normal float, giving subnormal samples.
            if ((i + c) % 17 == 0) v *= 1.0e-40f;
            sources[c][i] = v;
        }
    }
    // The only non-finite inputs: a NaN on channel 4 at frame 5 and −infinity on channel 2 at
    // frame 130, which the expected replacement count relies on.
    sources[4][5] = std::numeric_limits<float>::quiet_NaN();
    sources[2][130] = -std::numeric_limits<float>::infinity();
    std::vector<float> base(kMax);
    for (int i = 0; i < kMax; ++i)
        base[i] = i % 5 == 0 ? -0.0f : std::cos(0.11f * static_cast<float>(i)) * 0.3f;
    const float inf = std::numeric_limits<float>::infinity();
    // One entry per channel; channel 0's pan is replaced by the case's firstPan and the last
    // channel's volume by lastVolume, so with one channel both come from the case.
    const float pans[] = {0.0f, 1.0f, 0.3f, 0.5f, 0.61f, 1e-10f, 0.25f, 0.999f, 0.0f};
    const float volumes[] = {1.0f, 0.7f, 2.5f, 1.0f, 1e30f, 0.0f, 0.3f, 1.0f, 1.7f};
    struct Case {
        float slotGain;
        float lastVolume;  // the last channel's volume, for the infinite cases
        float firstPan;
    };
    // Gains cover scaling, zero, infinity, a negative value and overflow; an infinite gain or
    // volume meeting a zero sample gives NaN.
    const Case cases[] = {{1.3f, 1.7f, 0.0f}, {0.5f, inf, 0.3f}, {0.0f, 1.7f, 0.0f},
                          {inf, 1.7f, 0.5f}, {-0.75f, 0.0f, 1.0f}, {1e30f, 1.7f, 0.3f}};
    const int oldRound = std::fegetround();
    for (const int round : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (const Case& c : cases) {
            for (int count : {1, 2, 3, 4, 5, 8, 9}) {
                std::vector<PannedChannel> channels;
                for (int k = 0; k < count; ++k) {
                    const float volume = k == count - 1 ? c.lastVolume : volumes[k];
                    channels.push_back(PannedChannel{sources[k].data(), volume, k == 0 ? c.firstPan : pans[k]});
                }
                for (int frames : {0, 1, 3, 4, 7, 64, 255, 300}) {
                    for (bool add : {false, true}) {
                        SCOPED_TRACE("rounding " + std::to_string(round) + ", gain " + std::to_string(c.slotGain) +
                                     ", " + std::to_string(count) + " channels, " + std::to_string(frames) +
                                     " frames, add " + std::to_string(add));
                        // Set before both the kernel and the plain mix so both round alike, and
                        // restored before the comparisons and their messages.
                        std::fesetround(round);
                        std::vector<float> L = base, R = base, eL = base, eR = base;
                        // The right peak starts at 0.25 to check that a larger existing maximum
                        // survives.
                        PeakPair peak{0.0f, 0.25f}, expectPeak{0.0f, 0.25f};
                        std::vector<PeakPair> own(static_cast<std::size_t>(count));
                        const int replaced = mixPannedChannels(L.data(), R.data(), channels.data(), count, frames,
                                                               c.slotGain, add, peak, own.data());
                        // A sample counts only when its channel is mixed and its frame lies in the
                        // block: channel 4 at frame 5 needs over four channels and five frames,
                        // channel 2 at frame 130 over two channels and 130 frames.
                        const int nonFinite = (count > 4 && frames > 5 ? 1 : 0) + (count > 2 && frames > 130 ? 1 : 0);
                        EXPECT_EQ(replaced, nonFinite);
                        std::vector<PeakPair> expectOwn;
                        // Only channel 0 honours the add flag; every later channel adds onto what
                        // the earlier ones wrote, in channel order.
                        for (int k = 0; k < count; ++k)
                            expectOwn.push_back(plainPannedChannel(eL, eR, sources[k], frames, channels[k].volume,
                                                                   channels[k].pan, c.slotGain, add || k > 0,
                                                                   expectPeak));
                        std::fesetround(oldRound);
                        // All 300 frames are checked, so frames past the block must still hold the
                        // base bits.
                        for (int i = 0; i < kMax; ++i) {
                            ASSERT_TRUE(sameBits(L[i], eL[i]) || (std::isnan(L[i]) && std::isnan(eL[i])))
                                << "L frame " << i << ": " << L[i] << " against " << eL[i];
                            ASSERT_TRUE(sameBits(R[i], eR[i]) || (std::isnan(R[i]) && std::isnan(eR[i])))
                                << "R frame " << i << ": " << R[i] << " against " << eR[i];
                        }
                        for (int k = 0; k < count; ++k) {
                            EXPECT_EQ(own[k].left, expectOwn[k].left) << "channel " << k;
                            EXPECT_EQ(own[k].right, expectOwn[k].right) << "channel " << k;
                        }
                        // The shared slot peak runs over every channel's contributions after slot
                        // gain, starting from the seeded pair.
                        EXPECT_EQ(peak.left, expectPeak.left);
                        EXPECT_EQ(peak.right, expectPeak.right);
                    }
                }
            }
        }
    }
}
