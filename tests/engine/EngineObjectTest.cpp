#include "engine/HostCallback.h"
#include "engine/tandorHost.h"

#include <gtest/gtest.h>

TEST(EngineObject, SecondEngineThrowsAndFirstStaysInPlace) {
    {
        tandorhost first;
        EXPECT_EQ(theHost, &first);
        try {
            tandorhost second;
            FAIL() << "a second engine was constructed";
        } catch (int code) {
            EXPECT_EQ(code, 1);
        }
        EXPECT_EQ(theHost, &first);
    }
    EXPECT_EQ(theHost, nullptr);
    tandorhost again;
    EXPECT_EQ(theHost, &again);
}

TEST(EngineObject, ConstructionDefaults) {
    tandorhost host;
    for (int k = 0; k < tandorhost::kOutputChannels; ++k)
        EXPECT_EQ(host.outputEnabled[k].load(), k < 2 ? 1 : 0) << k;
    for (int k = 0; k < tandorhost::kSlotCount; ++k) {
        EXPECT_EQ(host.slots[k].load(), nullptr);
        EXPECT_EQ(host.slotGains[k], 1.0f);
    }
    EXPECT_EQ(host.plkSlot.load(), nullptr);
    EXPECT_EQ(host.soloedSlotCount.load(), 0);
    EXPECT_EQ(host.queueFill.load(), 0);
    EXPECT_EQ(host.hiHatPreset.load(), 100);
    EXPECT_EQ(host.ccOffset.load(), 0);
    EXPECT_EQ(host.masterGain.load(), 1.0f);
    EXPECT_EQ(host.masterMute.load(), 0);
    EXPECT_EQ(host.getFreeSlot(), 0);
    EXPECT_EQ(host.timeInfo.tempo, 120.0);
    EXPECT_EQ(host.timeInfo.sampleRate, 44100.0);
    EXPECT_EQ(host.timeInfo.timeSigNumerator, 4);
    EXPECT_EQ(host.timeInfo.timeSigDenominator, 4);
    EXPECT_EQ(host.timeInfo.flags, 0xE03);
    EXPECT_EQ(HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
}
