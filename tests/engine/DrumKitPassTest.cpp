/*
 * Drives DrumKitPass, which turns one poll of a drum kit's pad or button readings into note hits,
 * through scripted sessions. runSteps feeds every reading, with its leftFlip flag, to one pass
 * object and compares the hits of that pass in order, so the state kept between passes decides
 * whether a held pad or button plays again. The tests cover which kits count as supported, each
 * kit's note table with and without the flip, velocities from pad values, failed reads and
 * unsupported products.
 */
#include "engine/drumkit/DrumKitPass.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Notes = std::vector<std::pair<int, int>>;  // note, velocity

// Copies the first hits.count entries as (note, velocity) pairs so that EXPECT_EQ compares whole
// lists in order.
Notes notesOf(const DrumKitHits& hits)
{
    Notes notes;
    for (int i = 0; i < hits.count; ++i)
        notes.emplace_back(hits.hits[i].note, hits.hits[i].velocity);
    return notes;
}

// Pads by their vendor usage, 0x24 to 0x29; every pad read succeeds.
DrumKitReading pads(std::initializer_list<std::pair<int, int32_t>> values)
{
    // Every pad is set to 0 first so each counts as read; a default DrumKitReading leaves them
    // unread instead.
    DrumKitReading r;
    for (auto& p : r.pads)
        p = 0;
    for (auto [usage, value] : values)
        r.pads[usage - 0x24] = value;
    return r;
}

// Buttons by number, 1 to 9; every button read succeeds.
DrumKitReading buttons(std::initializer_list<int> pressed)
{
    DrumKitReading r;
    for (auto& b : r.buttons)
        b = 0;
    for (int b : pressed)
        r.buttons[b - 1] = 1;
    return r;
}

// One step of a scripted session: what the kit reads, what must play.
struct Step {
    DrumKitReading reading;
    bool leftFlip;
    Notes expected;
};

// One pass object serves all steps, so presses and releases carry from step to step.
void runSteps(int productId, const std::vector<Step>& steps)
{
    DrumKitPass pass(productId);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pass " << i);
        EXPECT_EQ(notesOf(pass.run(steps[i].reading, steps[i].leftFlip)), steps[i].expected);
    }
}

// Each product is accepted only together with its own vendor.
TEST(DrumKitPass, SupportsExactlyTheThreeKits)
{
    EXPECT_TRUE(isSupportedDrumKit(0x12BA, 0x0120));
    EXPECT_TRUE(isSupportedDrumKit(0x12BA, 0x0210));
    EXPECT_TRUE(isSupportedDrumKit(0x1BAD, 0x0005));
    EXPECT_FALSE(isSupportedDrumKit(0x12BA, 0x0005));
    EXPECT_FALSE(isSupportedDrumKit(0x1BAD, 0x0120));
    EXPECT_FALSE(isSupportedDrumKit(0x1BAD, 0x0210));
    EXPECT_FALSE(isSupportedDrumKit(0x054C, 0x0268));
}

// Hits come out in table order, not in the order the pads are listed; the flip changes which pad
// feeds which note, e.g. usage 0x25 plays 38 unflipped and 43 flipped.
TEST(DrumKitPass, PadKitPlaysEachPadInTableOrderWithItsNote)
{
    // Usage 0x24 is p18 ... 0x29 is p23.
    runSteps(0x0120, {
        {pads({{0x25, 255}}), false, {{38, 127}}},
        {pads({}), false, {}},
        {pads({{0x24, 255}, {0x25, 255}, {0x26, 255}, {0x27, 255}, {0x28, 255}, {0x29, 255}}), false,
         {{38, 127}, {46, 127}, {47, 127}, {57, 127}, {43, 127}, {36, 127}}},
        {pads({}), false, {}},
        // Flipped: p20 feeds 38, p23 46, p18 57, p19 43.
        {pads({{0x24, 255}, {0x25, 255}, {0x26, 255}, {0x27, 255}, {0x28, 255}, {0x29, 255}}), true,
         {{38, 127}, {46, 127}, {47, 127}, {57, 127}, {43, 127}, {36, 127}}},
        {pads({}), true, {}},
        {pads({{0x25, 200}}), true, {{43, 99}}},
        {pads({}), true, {}},
        {pads({{0x29, 90}, {0x24, 60}}), true, {{46, 45}, {57, 30}}},
    });
}

// A pad plays only on the pass where it goes from 0 to non-zero: a new value while held (80 to
// 120) plays nothing, and only after reading 0 does 80 play 36 again.
TEST(DrumKitPass, PadKitHeldPadPlaysOnceUntilReleased)
{
    runSteps(0x0120, {
        {pads({{0x28, 80}}), false, {{36, 40}}},
        {pads({{0x28, 80}}), false, {}},
        {pads({{0x28, 120}, {0x27, 10}}), false, {{47, 5}}},
        {pads({{0x28, 0}, {0x27, 10}}), false, {}},
        {pads({{0x28, 80}}), false, {{36, 40}}},
    });
}

// After 255 on p19, an unreadable pass counts as still held, so no new hit; only a read 0 releases
// it.
TEST(DrumKitPass, PadKitFailedReadKeepsThePadsLastValue)
{
    DrumKitPass pass(0x0120);
    EXPECT_EQ(notesOf(pass.run(pads({{0x25, 255}}), false)), (Notes{{38, 127}}));
    DrumKitReading failed = pads({});
    failed.pads[1].reset();  // p19 unreadable: still held
    EXPECT_EQ(notesOf(pass.run(failed, false)), Notes{});
    EXPECT_EQ(notesOf(pass.run(pads({}), false)), Notes{});
    EXPECT_EQ(notesOf(pass.run(pads({{0x25, 255}}), false)), (Notes{{38, 127}}));
    // A kit with no pad elements at all never plays.
    DrumKitPass silent(0x0120);
    EXPECT_EQ(notesOf(silent.run(DrumKitReading{}, false)), Notes{});
}

TEST(DrumKitPass, PadVelocitiesStayWithinMidiRange)
{
    const std::pair<int32_t, int> cases[] = {
        {0, 0}, {1, 1}, {3, 1}, {4, 2}, {128, 64}, {254, 126}, {255, 127},
        // Only the low 8 bits count.
        {0x100, 0}, {0x1FF, 127}, {-1, 127},
    };
    for (auto [value, velocity] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(DrumKitPass::padVelocity(value), velocity);
    }
    // Over every non-zero low byte the velocity stays within 1 to 127 and never falls as the value
    // rises.
    for (int32_t v = 1; v < 256; ++v) {
        EXPECT_GE(DrumKitPass::padVelocity(v), 1);
        EXPECT_LE(DrumKitPass::padVelocity(v), 127);
        EXPECT_GE(DrumKitPass::padVelocity(v), DrumKitPass::padVelocity(v - 1));
    }
    // A pad whose value is a multiple of 256 is not hit.
    runSteps(0x0120, {{pads({{0x25, 0x200}}), false, {}}});
}

// Both button kits share one table: button 3 plays 38 unflipped and 57 flipped, and button 5 plays
// 36 either way.
TEST(DrumKitPass, ButtonKitsPlayTheirButtonsInTableOrder)
{
    // Both products must give the same notes for the same session.
    for (int product : {0x0210, 0x0005}) {
        SCOPED_TRACE(product);
        runSteps(product, {
            {buttons({3}), false, {{38, 127}}},
            {buttons({}), false, {}},
            {buttons({1, 2, 3, 4, 5}), false, {{38, 127}, {46, 127}, {47, 127}, {57, 127}, {36, 127}}},
            {buttons({}), false, {}},
            {buttons({1, 2, 3, 4, 5}), true, {{57, 127}, {47, 127}, {46, 127}, {38, 127}, {36, 127}}},
            {buttons({}), true, {}},
            {buttons({3}), true, {{57, 127}}},
        });
    }
}

// Button 1 plays 47 and button 2 plays 57, each only on its own press: holding one never stops the
// other from playing.
TEST(DrumKitPass, ButtonKitHeldButtonPlaysOnceUntilReleased)
{
    runSteps(0x0210, {
        {buttons({1}), false, {{47, 127}}},
        {buttons({1}), false, {}},
        {buttons({1, 2}), false, {{57, 127}}},
        {buttons({2}), false, {}},
        {buttons({1, 2}), false, {{47, 127}}},
        {buttons({}), false, {}},
        {buttons({1, 2}), false, {{47, 127}, {57, 127}}},
    });
}

TEST(DrumKitPass, ButtonKitButtonsSixToNinePlayNothing)
{
    runSteps(0x0005, {
        {buttons({6, 7, 8, 9}), false, {}},
        // Held buttons 6 to 9 keep the mask non-zero; button 4 still plays.
        {buttons({4, 6, 7, 8, 9}), false, {{46, 127}}},
        {buttons({6, 7, 8, 9}), false, {}},
        {buttons({}), false, {}},
        {buttons({4}), false, {{46, 127}}},
    });
    // Button kits read no pads, the pad kit no buttons.
    runSteps(0x0210, {{pads({{0x24, 255}, {0x25, 255}}), false, {}}});
    runSteps(0x0120, {{buttons({1, 2, 3, 4, 5}), false, {}}});
}

// An unsupported product plays nothing with every pad and button at its highest, in either flip.
TEST(DrumKitPass, OtherKitsPlayNothing)
{
    DrumKitReading everything = buttons({1, 2, 3, 4, 5});
    for (auto& p : everything.pads)
        p = 255;
    runSteps(0x0268, {{everything, false, {}}, {DrumKitReading{}, false, {}}, {everything, true, {}}});
}

} // namespace
