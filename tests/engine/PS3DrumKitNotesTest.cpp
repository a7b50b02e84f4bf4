// The kit thread end to end: reports from a fake kit below the HID seam,
// notes in a real engine's MIDI queue.
#include "engine/midi/MidiEvent.h"
#include "engine/drumkit/PS3DrumKit.h"
#include "engine/host/tandorHost.h"

#include "FakeDrumKit.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <vector>

namespace {

using fakekit::kitReport;

// A Note On as the engine queues a drum-kit hit.
uint64_t hostNoteOn(int note, int velocity)
{
    return 0x92u | static_cast<uint64_t>(note) << 8 | static_cast<uint64_t>(velocity) << 16 |
           static_cast<uint64_t>(HOST_MIDI_PORT) << 24;
}

// The queued messages; every time stamp must be 0.
std::vector<uint64_t> queuedMessages(tandorhost& host)
{
    CriticalRegionGuard lock(host.hostLock);
    std::vector<uint64_t> messages;
    const int fill = host.queueFill.load();
    for (int w = 0; w + 1 < fill; w += 2) {
        messages.push_back(host.queue[static_cast<size_t>(w)]);
        EXPECT_EQ(host.queue[static_cast<size_t>(w + 1)], 0u);
    }
    return messages;
}

class PS3DrumKitNotesTest : public testing::Test {
protected:
    void TearDown() override { leftFlip = false; }

    wxInitializer wx;
    fakekit::FakeBackend hid;
};

TEST_F(PS3DrumKitNotesTest, PadKitHitsQueueHostNoteOnsOnRisingEdges)
{
    tandorhost host;
    hid.devices = {{{"/dev/hidraw8", 0x12BA, 0x0120}}};
    PS3DrumKit kit(&host, hid);
    kit.setLeftFlip(false);
    kit.start();
    hid.state->push({
        kitReport({}, {{0x25, 255}}),               // p19: 38
        kitReport({}, {{0x25, 255}}),               // held
        kitReport({}),
        kitReport({}, {{0x25, 128}, {0x28, 80}}),   // 38 again, then p22: 36
        kitReport({}),
    });
    ASSERT_TRUE(hid.state->waitDrained());
    kit.setLeftFlip(true);
    hid.state->push({kitReport({}, {{0x25, 200}})});  // p19 feeds 43 when flipped
    ASSERT_TRUE(hid.state->waitDrained());
    kit.stop();

    EXPECT_EQ(queuedMessages(host), (std::vector<uint64_t>{
        hostNoteOn(38, 127), hostNoteOn(38, 64), hostNoteOn(36, 40), hostNoteOn(43, 99)}));
}

TEST_F(PS3DrumKitNotesTest, ButtonKitHitsQueueFullVelocityNoteOns)
{
    tandorhost host;
    hid.devices = {{{"/dev/hidraw9", 0x1BAD, 0x0005}}};
    PS3DrumKit kit(&host, hid);
    kit.start();
    hid.state->push({
        kitReport({3, 7}),         // button 3: 38; button 7 plays nothing
        kitReport({3, 7}),
        kitReport({1, 3, 5}),      // buttons 1 and 5 are new
        kitReport({}),
        kitReport({2}),
    });
    ASSERT_TRUE(hid.state->waitDrained());
    kit.stop();

    EXPECT_EQ(queuedMessages(host), (std::vector<uint64_t>{
        hostNoteOn(38, 127), hostNoteOn(47, 127), hostNoteOn(36, 127), hostNoteOn(57, 127)}));
}

} // namespace
