#include "engine/mix/MixKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {
constexpr int kFrames = 4;
using Buffer = std::array<float, kFrames>;
}

TEST(MixKernels, PannedChannelFollowsPanLawAndGains)
{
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
    EXPECT_EQ(L[0], static_cast<float>(static_cast<double>(x) * (1.0 - static_cast<double>(pan))));
    EXPECT_EQ(R[0], x * pan);
}

TEST(MixKernels, PeaksAreMagnitudes)
{
    const Buffer source{-0.25f, -0.75f, -0.5f, 0.125f};
    Buffer L{}, R{};
    PeakPair slotPeak;
    mixStereoSource(L.data(), R.data(), source.data(), source.data(), kFrames, 1.0f, false, slotPeak);
    EXPECT_FLOAT_EQ(slotPeak.left, 0.75f);
    EXPECT_FLOAT_EQ(slotPeak.right, 0.75f);

    PeakPair master;
    applyMaster(L.data(), R.data(), kFrames, 2.0f, false, master);
    EXPECT_FLOAT_EQ(master.left, 1.5f);
    EXPECT_FLOAT_EQ(L[1], -1.5f);
}

TEST(MixKernels, SecondContributorAddsFirstOverwrites)
{
    const Buffer a{1.0f, 2.0f, 3.0f, 4.0f};
    const Buffer b{0.5f, 0.5f, 0.5f, 0.5f};
    Buffer L{9, 9, 9, 9}, R{9, 9, 9, 9};
    PeakPair slotPeak;
    mixStereoSource(L.data(), R.data(), a.data(), b.data(), kFrames, 1.0f, false, slotPeak);
    mixStereoSource(L.data(), R.data(), b.data(), a.data(), kFrames, 2.0f, true, slotPeak);
    EXPECT_EQ(L, (Buffer{2.0f, 3.0f, 4.0f, 5.0f}));
    EXPECT_EQ(R, (Buffer{2.5f, 4.5f, 6.5f, 8.5f}));
    EXPECT_FLOAT_EQ(slotPeak.left, 4.0f);
    EXPECT_FLOAT_EQ(slotPeak.right, 8.0f);
}

TEST(MixKernels, MasterMuteZeroesPairAndClearsPeaks)
{
    Buffer L{1, -2, 3, 4}, R{1, 2, 3, 4};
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
    for (int i = 0; i < 300; ++i) {
        source[i] = std::sin(0.37f * static_cast<float>(i)) * (i % 7 == 0 ? 3.0e5f : 0.8f);
        base[i] = std::cos(0.11f * static_cast<float>(i)) * 0.3f;
    }
    for (int frames : {1, 3, 4, 7, 64, 255, 300}) {
        for (float pan : {0.0f, 0.3f, 0.37f, 0.5f, 0.61f, 1.0f, 1e-10f}) {
            for (bool add : {false, true}) {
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
