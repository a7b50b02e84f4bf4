#include "engine/drumkit/PS3DrumKit.h"

#include "FakeDrumKit.h"
#include "common/ThreadProbe.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using fakekit::FakeBackend;

// Waits for the kit thread to end by itself; false after a long wait.
bool waitStopped(const PS3DrumKit& kit)
{
    for (int i = 0; i < 2000 && kit.isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !kit.isRunning();
}

class PS3DrumKitTest : public testing::Test {
protected:
    wxInitializer wx;  // wx threads need the library initialised
    FakeBackend hid;
};

TEST_F(PS3DrumKitTest, StartWithoutAKitStartsNoThread)
{
    hid.devices = {
        {{"/dev/hidraw0", 0x054C, 0x0268}},  // a game pad
        {{"/dev/hidraw1", 0x12BA, 0x0005}},  // right product, wrong vendor
        {{"/dev/hidraw2", 0x1BAD, 0x0120}},
    };
    PS3DrumKit kit(nullptr, hid);
    kit.start();
    EXPECT_FALSE(kit.isRunning());
    EXPECT_TRUE(kitStopRequested);
    EXPECT_EQ(hid.state->openedPath, "");
    kit.stop();
    EXPECT_TRUE(kitStopRequested);
}

TEST_F(PS3DrumKitTest, StartWithNoDeviceAtAllStartsNoThread)
{
    // No device of any kind: the search ends without opening anything,
    // whatever is plugged into the machine that runs the test.
    PS3DrumKit kit(nullptr, hid);
    kit.start();
    EXPECT_FALSE(kit.isRunning());
    EXPECT_EQ(hid.state->openedPath, "");
    kit.stop();
}

TEST_F(PS3DrumKitTest, OnlyTheFirstSupportedKitIsServed)
{
    hid.devices = {
        {{"/dev/hidraw0", 0x054C, 0x0268}},
        {{"/dev/hidraw3", 0x1BAD, 0x0005}},
        {{"/dev/hidraw4", 0x12BA, 0x0120}},
    };
    PS3DrumKit kit(nullptr, hid);
    kit.start();
    ASSERT_TRUE(hid.state->waitReads(1));
    EXPECT_EQ(hid.state->openedPath, "/dev/hidraw3");
    EXPECT_FALSE(kitStopRequested);
    // A second start while the kit is served opens nothing more.
    kit.start();
    EXPECT_EQ(hid.state->openedPath, "/dev/hidraw3");
    kit.stop();
}

TEST_F(PS3DrumKitTest, StopAndTheDestructorEndTheThreadBlockedInItsRead)
{
    const struct {
        const char* name;
        uint16_t product;
        void (*end)(std::unique_ptr<PS3DrumKit>& kit);
    } cases[] = {
        {"stop", 0x0210,
         [](std::unique_ptr<PS3DrumKit>& kit) {
             kit->stop();
             EXPECT_FALSE(kit->isRunning());
         }},
        {"destructor", 0x0120, [](std::unique_ptr<PS3DrumKit>& kit) { kit.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hid.devices = {{{"/dev/hidraw5", 0x12BA, c.product}}};
        hid.state = std::make_shared<fakekit::DeviceState>();
        auto kit = std::make_unique<PS3DrumKit>(nullptr, hid);
        kit->start();
        // The kit sends nothing: the thread sits in its read, pass after pass.
        ASSERT_TRUE(hid.state->waitReads(3));
        ASSERT_TRUE(kit->isRunning());
        const pid_t reader = hid.state->readerThread();
        ASSERT_TRUE(threadRuns(reader));
        c.end(kit);
        EXPECT_TRUE(kitStopRequested);
        // Joined: the thread has ended by the time the call returns.
        EXPECT_FALSE(threadRuns(reader)) << "the kit thread " << reader << " still runs";
    }
}

TEST_F(PS3DrumKitTest, KitThatCannotBeOpenedEndsTheThread)
{
    hid.devices = {{{"/dev/hidraw6", 0x12BA, 0x0120}, false}};
    PS3DrumKit kit(nullptr, hid);
    kit.start();
    EXPECT_TRUE(waitStopped(kit));
    EXPECT_EQ(hid.state->openedPath, "/dev/hidraw6");
    EXPECT_EQ(hid.state->readCount(), 0);
    kit.stop();
}

TEST_F(PS3DrumKitTest, UnpluggedKitEndsTheThreadAndStartSearchesAgain)
{
    hid.devices = {{{"/dev/hidraw7", 0x1BAD, 0x0005}}};
    PS3DrumKit kit(nullptr, hid);
    kit.start();
    ASSERT_TRUE(hid.state->waitReads(1));
    hid.state->unplug();
    EXPECT_TRUE(waitStopped(kit));

    // Plugged in again: a new start serves it.
    hid.state = std::make_shared<fakekit::DeviceState>();
    kit.start();
    ASSERT_TRUE(hid.state->waitReads(1));
    EXPECT_TRUE(kit.isRunning());
    kit.stop();
    EXPECT_FALSE(kit.isRunning());
}

} // namespace
