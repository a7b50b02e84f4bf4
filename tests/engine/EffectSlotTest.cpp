/*
 * Tests EffectSlot on its own, with test drummers loaded through the engine fixture. A slot is
 * first set up with init, which sizes its output and input buffers from the plug-in. After that,
 * processReplacing runs the plug-in on the slot's own buffers, and the channel mixer setters and
 * getters can be checked. The solo steps show how soloedChannelCount moves, including stereo
 * pairs, unsolo from a file and the floor at 0.
 */
#include "EngineFixture.h"

#include <set>

namespace {

using enginetest::EngineTest;

class EffectSlotTest : public EngineTest {};

TEST_F(EffectSlotTest, BuffersFollowTheOutputCount) {
    // outputCount is what the slot reports; distinctBuffers counts unique buffer pointers, because
    // a one-output drummer has its single buffer listed twice.
    struct Case {
        const char* bundle;
        int outputCount;
        int distinctBuffers;
        int inputCount;
    };
    const Case cases[] = {
        {"TestDrummer0", 0, 0, 0},
        {"TestDrummer1", 2, 1, 0},  // one output, doubled onto entry 1
        {"TestDrummer2", 2, 2, 2},
        {"TestDrummer16", 16, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        testplugins::TestPlugin& plugin = load(c.bundle);
        EffectSlot slot;
        ASSERT_TRUE(slot.init(plugin.effect()));
        EXPECT_EQ(slot.outputCount, c.outputCount);
        EXPECT_EQ(slot.inputCount, c.inputCount);
        // A freshly initialised slot has all sixteen bits of channelMask set and an empty
        // portMask.
        EXPECT_EQ(slot.channelMask.load(), 0xFFFF);
        EXPECT_EQ(slot.portMask.load(), 0);
        if (c.outputCount == 0) {
            EXPECT_EQ(slot.outputs, nullptr);
        } else {
            // Duplicate pointers collapse in the set, so for TestDrummer1 two entries give a size
            // of 1.
            std::set<float*> buffers(slot.outputs, slot.outputs + slot.outputCount);
            EXPECT_EQ(static_cast<int>(buffers.size()), c.distinctBuffers);
            for (int k = 0; k < slot.outputCount; ++k)
                for (int i = 0; i < EffectSlot::kBufferSize; ++i) ASSERT_EQ(slot.outputs[k][i], 0.0f);
        }
        // Whatever the plug-in declares, it gets real zeroed inputs, at least two.
        ASSERT_NE(slot.inputs, nullptr);
        // Even a plug-in that declares no inputs is checked for two buffers; only the last sample
        // of each is read.
        for (int k = 0; k < std::max(c.inputCount, 2); ++k) {
            ASSERT_NE(slot.inputs[k], nullptr);
            EXPECT_EQ(slot.inputs[k][EffectSlot::kBufferSize - 1], 0.0f);
        }
        // A null input list still gives the plug-in non-null inputs and outputs, as the null-call
        // counters show.
        slot.processReplacing(nullptr, 256);
        EXPECT_EQ(plugin.control()->processCalls.load(), 1);
        EXPECT_EQ(plugin.control()->nullInputsCalls.load(), 0);
        if (c.outputCount > 0) {
            EXPECT_EQ(plugin.control()->nullOutputsCalls.load(), 0);
            // One thirty-second is exact in float, so the check can use exact equality.
            EXPECT_EQ(slot.outputs[0][255], 1.0f / 32.0f);
        }
        // The slot's destruction frees the shared buffer once (ASan would
        // report a double free).
    }
}

// A request for 4096 frames reaches the plug-in as kBufferSize frames. A request for zero frames
// does not call the plug-in at all, so processCalls stays at 1.
TEST_F(EffectSlotTest, ProcessingIsLimitedToTheBufferSize) {
    testplugins::TestPlugin& plugin = load("TestDrummer2");
    EffectSlot slot;
    ASSERT_TRUE(slot.init(plugin.effect()));
    slot.processReplacing(nullptr, 4096);
    EXPECT_EQ(plugin.control()->lastFrames.load(), EffectSlot::kBufferSize);
    slot.processReplacing(nullptr, 0);
    EXPECT_EQ(plugin.control()->processCalls.load(), 1);
}

// Unlike an initialised slot, an empty one has channelMask 0, and its dispatcher answers 0 because
// there is no plug-in.
TEST_F(EffectSlotTest, NullPluginLeavesTheSlotEmpty) {
    EffectSlot slot;
    EXPECT_FALSE(slot.init(nullptr));
    EXPECT_EQ(slot.effect, nullptr);
    EXPECT_EQ(slot.outputCount, 0);
    EXPECT_EQ(slot.channelMask.load(), 0);
    EXPECT_EQ(slot.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(EffectSlotTest, ChannelMixerDefaultsAndSetters) {
    testplugins::TestPlugin& plugin = load("TestDrummer16");
    EffectSlot slot;
    ASSERT_TRUE(slot.init(plugin.effect()));
    // The range -1 to 16 includes a channel past each end, and those channels also return the
    // neutral defaults.
    for (int ch = -1; ch <= 16; ++ch) {
        EXPECT_EQ(slot.getChannelVolume(ch), 1.0f);
        EXPECT_EQ(slot.getChannelPan(ch), 0.5f);
        EXPECT_FALSE(slot.isChannelMuted(ch));
        EXPECT_FALSE(slot.isChannelSoloed(ch));
        EXPECT_FALSE(slot.isRoutedTo(ch, 0));
    }
    // Setters before the mixer is on do nothing.
    slot.setChannelVolume(0, false, 0.3f);
    slot.setChannelSolo(0, true, false, false);
    EXPECT_EQ(slot.soloedChannelCount.load(), 0);

    // Turning the mixer on routes channel 0 to output 0.
    slot.enableChannelMixer();
    EXPECT_TRUE(slot.isRoutedTo(0, 0));
    EXPECT_EQ(slot.getChannelVolume(0), 1.0f);
    // Stereo volume on channel 2 also sets channel 3, and the stereo route sends channel 3 to
    // output 3 as well.
    slot.setChannelVolume(2, true, 0.5f);
    slot.setChannelPan(2, 0.25f);
    slot.setChannelRoute(2, 3, true);
    slot.enableChannelMixer();  // a second call keeps what was set
    EXPECT_EQ(slot.getChannelVolume(2), 0.5f);
    EXPECT_EQ(slot.getChannelVolume(3), 0.5f);
    EXPECT_EQ(slot.getChannelPan(2), 0.25f);
    EXPECT_EQ(slot.getChannelPan(3), 0.5f);  // pan is one channel only
    EXPECT_TRUE(slot.isRoutedTo(3, 3));

    // Stereo on the last channel sets only that channel.
    slot.setChannelVolume(15, true, 0.7f);
    EXPECT_EQ(slot.getChannelVolume(15), 0.7f);
    // Channel 16 is past the last channel, so this call has no assertion.
    slot.setChannelRoute(16, 1, false);
    slot.setChannelMute(15, true, true);
    EXPECT_TRUE(slot.isChannelMuted(15));

    // A stereo solo sets both flags and counts once; unsolo from a file
    // keeps the count; unsolo never goes below 0.
    struct SoloStep {
        int channel;
        bool solo, stereo, fromFile;
        int count;
    };
    // Trace of the count: a stereo solo of 4 gives 1, an unsolo from a file keeps 1, an unsolo
    // gives 0 and a repeat stays at 0. A mono solo of 6 gives 1, and channel 20 is out of range,
    // so the count stays 1.
    const SoloStep steps[] = {
        {4, true, true, false, 1},   {4, false, true, true, 1}, {4, false, true, false, 0},
        {4, false, true, false, 0},  {6, true, false, false, 1}, {20, true, false, false, 1},
    };
    for (const SoloStep& step : steps) {
        slot.setChannelSolo(step.channel, step.solo, step.stereo, step.fromFile);
        EXPECT_EQ(slot.soloedChannelCount.load(), step.count);
    }
    slot.setChannelSolo(8, true, true, false);
    EXPECT_TRUE(slot.isChannelSoloed(8));
    EXPECT_TRUE(slot.isChannelSoloed(9));
}

// A drummer without outputs gets no routing from enableChannelMixer, and a later route call must
// go through without effect.
TEST_F(EffectSlotTest, PluginWithoutOutputsGetsNoChannelMixer) {
    testplugins::TestPlugin& plugin = load("TestDrummer0");
    EffectSlot slot;
    ASSERT_TRUE(slot.init(plugin.effect()));
    slot.enableChannelMixer();
    EXPECT_FALSE(slot.isRoutedTo(0, 0));
    slot.setChannelRoute(0, 1, false);
}

}  // namespace
