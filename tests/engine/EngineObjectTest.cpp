/*
 * Tests the engine object. Only one tandorhost can exist at a time, and it registers itself in
 * theHost. The tests also check its defaults after construction. Through the fixture, they then
 * exercise the drummer slot table: how solos are counted, installing and removing drummers, the
 * companion slot, per-slot gain, MIDI masks, mute flags and how channel mixer calls are passed on
 * to the slots.
 */
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>

// A second constructor throws the int 1 and leaves theHost on the first engine. Destroying the
// first engine sets theHost back to null, so another engine can then be built.
TEST(EngineObject, SecondEngineThrowsAndFirstStaysInPlace) {
    {
        tandorhost first;
        EXPECT_EQ(theHost, &first);
        try {
            // The throw happens during construction, so this object never becomes the registered
            // engine.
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
    // Only output channels 0 and 1 start enabled.
    for (int k = 0; k < tandorhost::kOutputChannels; ++k)
        EXPECT_EQ(host.outputEnabled[k].load(), k < 2 ? 1 : 0) << k;
    for (int k = 0; k < tandorhost::kSlotCount; ++k) {
        EXPECT_EQ(host.slots[k].load(), nullptr);
        EXPECT_EQ(host.slotGains[k], 1.0f);
    }
    EXPECT_EQ(host.plkSlot.load(), nullptr);
    EXPECT_EQ(host.soloedSlotCount(), 0);
    EXPECT_EQ(host.queueFill.load(), 0);
    EXPECT_EQ(host.hiHatPreset.load(), 100);
    EXPECT_EQ(host.ccOffset.load(), 0);
    EXPECT_EQ(host.masterGain.load(), 1.0f);
    EXPECT_EQ(host.masterMute.load(), 0);
    // With every slot empty, the lowest free index is 0.
    EXPECT_EQ(host.getFreeSlot(), 0);
    EXPECT_EQ(host.timeInfo.tempo, 120.0);
    EXPECT_EQ(host.timeInfo.sampleRate, 44100.0);
    EXPECT_EQ(host.timeInfo.timeSigNumerator, 4);
    EXPECT_EQ(host.timeInfo.timeSigDenominator, 4);
    EXPECT_EQ(host.timeInfo.flags, 0xE03);
    // HostCallback answers audioMasterVersion even with a null effect pointer.
    EXPECT_EQ(HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
}

#include "EngineFixture.h"

namespace {

using enginetest::EngineTest;

class EngineSlots : public EngineTest {};

// The count follows setSlotSolo calls, not distinct soloed drummers: soloing one drummer twice
// adds two, and an empty slot still counts.
TEST_F(EngineSlots, SoloCountFollowsTheTable) {
    // Slot 0 and 1 hold drummers; slot 5 stays empty.
    loadInto(0);
    loadInto(1);
    enum Op { Solo, Remove };
    struct Step {
        Op op;
        int slot;
        bool solo;
        bool fromFile;
        int expectedCount;
        const char* why;
    };
    // Trace of the count: 0, 1, 2, 2 (unsolo from a file), 1, 2 (empty slot 5), 3. Removing the
    // flagged drummer 1 gives 2, while removing empty, too-large or negative slots leaves 2.
    // Soloing slot 12 also leaves 2, and the last three unsolos give 1, 0 and 0.
    const Step steps[] = {
        {Solo, 0, false, false, 0, "unsolo at 0 stays 0"},
        {Solo, 0, true, false, 1, "solo raises"},
        {Solo, 0, true, false, 2, "solo twice on one drummer counts twice"},
        {Solo, 0, false, true, 2, "unsolo from a file never lowers"},
        {Solo, 0, false, false, 1, "unsolo lowers"},
        {Solo, 5, true, false, 2, "an empty slot still counts"},
        {Solo, 1, true, false, 3, "second drummer"},
        {Remove, 1, false, false, 2, "removing a soloed drummer lowers"},
        {Remove, 5, false, false, 2, "removing an empty slot does nothing"},
        {Remove, 12, false, false, 2, "slot out of range does nothing"},
        {Remove, -1, false, false, 2, "negative slot does nothing"},
        {Solo, 12, true, false, 2, "solo out of range does nothing"},
        {Solo, 0, false, false, 1, "unsolo"},
        {Solo, 0, false, false, 0, "unsolo"},
        {Solo, 0, false, false, 0, "never below 0"},
    };
    for (const Step& step : steps) {
        if (step.op == Solo)
            host->setSlotSolo(step.slot, step.solo, step.fromFile);
        else
            host->removeEffect(step.slot);
        EXPECT_EQ(host->soloedSlotCount(), step.expectedCount) << step.why;
    }
    // By the end, slot 0's own flag has been cleared as well.
    EXPECT_FALSE(host->slotSolos.load().soloed(0));
}

// The count can already be 0 while drummer 3 is still flagged, so removing drummer 3 must leave
// the count at 0 rather than lowering it.
TEST_F(EngineSlots, RemovingASoloedDrummerNeverDrivesTheCountNegative) {
    loadInto(3);
    host->setSlotSolo(3, true, false);
    host->setSlotSolo(5, false, false);  // the count falls to 0, drummer 3 still flagged
    ASSERT_TRUE(host->slotSolos.load().soloed(3));
    host->removeEffect(3);
    EXPECT_EQ(host->soloedSlotCount(), 0);
    EXPECT_EQ(slot(3), nullptr);
}

TEST_F(EngineSlots, FreeSlotAndSlotTableLimits) {
    testplugins::TestPlugin& plugin = load();
    // Indices outside the table are refused before any slot is built.
    EXPECT_FALSE(host->setEffect(plugin.effect(), -1));
    EXPECT_FALSE(host->setEffect(plugin.effect(), 12));
    // The same plug-in instance fills every slot, and each pass getFreeSlot returns the lowest
    // empty index.
    for (int k = 0; k < tandorhost::kSlotCount; ++k) {
        EXPECT_EQ(host->getFreeSlot(), k);
        EXPECT_TRUE(host->setEffect(plugin.effect(), k));
    }
    // A full table gives -1.
    EXPECT_EQ(host->getFreeSlot(), -1);
    // An occupied slot keeps its drummer.
    EffectSlot* before = slot(4);
    // An occupied slot refuses a new drummer and keeps the same EffectSlot pointer.
    EXPECT_FALSE(host->setEffect(plugin.effect(), 4));
    EXPECT_EQ(slot(4), before);
    host->removeEffect(4);
    EXPECT_EQ(host->getFreeSlot(), 4);
    // A slot whose initialisation failed is never installed.
    EXPECT_FALSE(host->setEffect(nullptr, 4));
    EXPECT_EQ(slot(4), nullptr);
    // Every slot is emptied before the fixture ends, including those already empty.
    for (int k = 0; k < tandorhost::kSlotCount; ++k) host->removeEffect(k);
}

// The companion slot holds at most one plug-in, so a second set fails while it is occupied. Its
// channel mask goes straight to that slot. Removing it twice, or setting a mask with no companion,
// does nothing.
TEST_F(EngineSlots, CompanionSlotComesAndGoes) {
    testplugins::TestPlugin& plk = load("Plinker");
    EXPECT_TRUE(host->setPlkEffect(plk.effect()));
    ASSERT_NE(host->plkSlot.load(), nullptr);
    EXPECT_FALSE(host->setPlkEffect(plk.effect()));
    host->setPlkChannelMask(0x0004);
    EXPECT_EQ(host->plkSlot.load()->channelMask.load(), 0x0004);
    host->removePlkEffect();
    EXPECT_EQ(host->plkSlot.load(), nullptr);
    host->removePlkEffect();
    host->setPlkChannelMask(0x0001);  // no companion: nothing
    EXPECT_FALSE(host->setPlkEffect(nullptr));
    EXPECT_EQ(host->plkSlot.load(), nullptr);
}

// A gain set on an empty slot is stored by index and is still there when a drummer arrives.
// Out-of-range indices leave every other gain at 1.
TEST_F(EngineSlots, SlotVolumeIsKeptForAnEmptySlot) {
    host->setSlotVolume(7, 0.25f);
    host->setSlotVolume(12, 0.5f);  // out of range: nothing
    host->setSlotVolume(-1, 0.5f);
    loadInto(7);
    EXPECT_EQ(host->slotGains[7], 0.25f);
    for (int k = 0; k < tandorhost::kSlotCount; ++k)
        if (k != 7) {
            EXPECT_EQ(host->slotGains[k], 1.0f);
        }
}

TEST_F(EngineSlots, MasksAndFlagsReachOnlyOccupiedSlots) {
    loadInto(2);
    EXPECT_EQ(slot(2)->channelMask.load(), 0xFFFF);
    EXPECT_EQ(slot(2)->portMask.load(), 0);

    // The mask replaces the old value, changing 0xFFFF to 0x0200, rather than adding bits to it.
    host->setMidiChannelMask(0x0200, 2);
    EXPECT_EQ(slot(2)->channelMask.load(), 0x0200);
    host->setMidiChannelMask(0x0001, 3);   // empty
    host->setMidiChannelMask(0x0001, 12);  // out of range
    host->setMidiChannelMask(0x0001, -1);

    struct InputStep {
        int input;
        bool on;
        std::uint16_t expected;
    };
    // Trace of portMask: input 0 gives 0x0001, input 3 on and off gives 0x0009 then 0x0001, and
    // input 15 gives 0x8001. Inputs 16, 40 and 17 are ignored. Input -1 clears the whole mask
    // whether on or off, so input 5 then gives just 0x0020.
    const InputStep inputs[] = {
        {0, true, 0x0001},  {3, true, 0x0009},   {3, false, 0x0001}, {15, true, 0x8001},
        {16, true, 0x8001}, {40, true, 0x8001},  {17, true, 0x8001}, {-1, true, 0x0000},
        {5, true, 0x0020},  {-1, false, 0x0000},
    };
    for (const InputStep& step : inputs) {
        host->setMidiInputEnabled(2, step.input, step.on);
        EXPECT_EQ(slot(2)->portMask.load(), step.expected) << "input " << step.input;
    }
    host->setMidiInputEnabled(3, 0, true);   // empty
    host->setMidiInputEnabled(12, 0, true);  // out of range

    // Mute is stored as the integer 1 or 0.
    host->setSlotMute(2, true);
    EXPECT_EQ(slot(2)->muted.load(), 1);
    host->setSlotMute(2, false);
    EXPECT_EQ(slot(2)->muted.load(), 0);
    host->setSlotMute(12, true);
    // The double 0.5 is stored exactly as the float 0.5.
    host->setMasterVolume(0.5);
    EXPECT_EQ(host->masterGain.load(), 0.5f);
    host->setMasterMute(true);
    EXPECT_EQ(host->masterMute.load(), 1);
}

// Before the slot's mixer is on, the host setters leave the slot's defaults in place.
TEST_F(EngineSlots, ChannelSettersNeedTheChannelMixer) {
    loadInto(0, "TestDrummer16");
    host->setChannelVolume(0, 3, false, 0.5f);
    host->setChannelRoute(0, 3, 2, false);
    EXPECT_EQ(slot(0)->getChannelVolume(3), 1.0f);
    EXPECT_FALSE(slot(0)->isRoutedTo(3, 2));

    host->enableChannelMixer(0);
    host->enableChannelMixer(5);   // empty
    host->enableChannelMixer(12);  // out of range
    host->setChannelVolume(0, 3, false, 0.5f);
    // A stereo route of channel 4 to output 2 also routes channel 5 to output 2.
    host->setChannelRoute(0, 4, 2, true);
    host->setChannelPan(0, 6, 0.0f);
    host->setChannelMute(0, 7, true, false);
    // The stereo solo flags channels 8 and 9 but adds only one to the slot's count.
    host->setChannelSolo(0, 8, true, true, false);
    EXPECT_EQ(slot(0)->getChannelVolume(3), 0.5f);
    EXPECT_TRUE(slot(0)->isRoutedTo(4, 2));
    EXPECT_TRUE(slot(0)->isRoutedTo(5, 2));
    EXPECT_EQ(slot(0)->getChannelPan(6), 0.0f);
    EXPECT_TRUE(slot(0)->isChannelMuted(7));
    EXPECT_TRUE(slot(0)->isChannelSoloed(8));
    EXPECT_TRUE(slot(0)->isChannelSoloed(9));
    EXPECT_EQ(slot(0)->soloedChannelCount.load(), 1);
    // Other slots and channels out of range: nothing.
    host->setChannelVolume(1, 0, false, 0.1f);
    host->setChannelVolume(0, 16, false, 0.1f);
    host->setChannelVolume(0, -1, false, 0.1f);
    EXPECT_EQ(slot(0)->getChannelVolume(15), 1.0f);
}

}  // namespace
