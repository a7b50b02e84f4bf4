// MIDI input while a drummer stays inside its process call (a sampler
// loading a kit): the render holds the engine's host lock all the while, so
// nothing on the way from an input to the engine's queue may wait on it.
// The poll hands its events on, the device list can be changed (MIDI
// Devices...), and the notes reach the drummer once it is back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "FakeMidiBackend.h"
#include "HeldDrummer.h"
#include "Watchdog.h"
#include "engine/midi/MidiHost.h"

namespace {

constexpr PmMessage note(int status, int number, int velocity)
{
    return static_cast<PmMessage>(status | number << 8 | velocity << 16);
}

// Renders blocks on a thread of its own until it goes (the drummer let go
// first).
class RenderLoop {
public:
    explicit RenderLoop(HeldDrummer& drums)
        : drums(drums), thread([this, &engine = drums.engine] {
              static float silence[2048];
              float* outputs[16];
              for (float*& channel : outputs)
                  channel = silence;
              while (!stop.load()) {
                  engine.renderBlock(outputs, nullptr, 256, 0);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~RenderLoop()
    {
        drums.release();
        stop = true;
        thread.join();
    }

private:
    HeldDrummer& drums;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// How many events the drummer has been handed in all.
int eventsReceived(const testdrummer::TestDrummerControl& control)
{
    int events = 0;
    const int lists = std::min(control.eventListCount.load(std::memory_order_acquire), testdrummer::kMaxEventLists);
    for (int l = 0; l < lists; ++l)
        events += control.eventLists[l].numEvents;
    return events;
}

}  // namespace

// More notes than one poll reads with the input list held: all reach the
// queue while the drummer is held, MIDI Devices... opens the inputs anew at
// once, and once the drummer returns it gets every note on and note off
// and the note played after.
TEST(HeldDrummerInput, InputGoesOnAndTheDeviceListChangesWhileADrummerIsHeld)
{
    Watchdog watchdog(120);
    HeldDrummer drums;
    ASSERT_NE(drums.control, nullptr) << drums.drummer.error();
    FakeMidiBackend midi;
    const int input = midi.addDevice("Drum Module", true);
    midi.useTimerThread();
    MidiHost host(midi);
    host.setHost(&drums.engine);
    ASSERT_TRUE(host.init());
    wxArrayInt ordinals;
    ordinals.Add(0);
    ASSERT_TRUE(host.openNewDevice(ordinals));
    drums.engine.setMidiInputEnabled(0, 0, true);

    RenderLoop render(drums);
    ASSERT_TRUE(waitFor([&] { return drums.control->processCalls.load() > 2; }, 30.0));
    ASSERT_TRUE(drums.hold());

    constexpr int kNotes = 2 * MidiHost::kReadsPerHold + 5;
    for (int k = 0; k < kNotes; ++k) {
        midi.push(input, note(0x90, 36, 100));
        midi.push(input, note(0x80, 36, 0));
    }
    EXPECT_TRUE(waitFor([&] { return drums.engine.queueFill.load() == 4 * kNotes; }, 30.0))
        << "the poll waits on the render";

    // MIDI Devices..., off the test's thread: a wait on the render would
    // hold it for as long as the drummer.
    auto reopened = std::async(std::launch::async, [&] { return host.openNewDevice(ordinals); });
    ASSERT_EQ(reopened.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "MIDI Devices... waits on the render";
    EXPECT_TRUE(reopened.get());
    EXPECT_EQ(drums.control->heldInProcess.load(), 1);
    midi.push(input, note(0x90, 38, 100));
    EXPECT_TRUE(waitFor([&] { return drums.engine.queueFill.load() == 4 * kNotes + 2; }, 30.0));

    ASSERT_EQ(eventsReceived(*drums.control), 0);
    drums.release();
    EXPECT_TRUE(waitFor([&] { return eventsReceived(*drums.control) == 2 * kNotes + 1; }, 30.0))
        << eventsReceived(*drums.control);
    EXPECT_TRUE(host.close());
}
