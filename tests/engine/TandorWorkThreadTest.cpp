#include "engine/audio/TandorWorkThread.h"

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/host/tandorHost.h"

namespace {

constexpr float kSentinel = 12345.0f;

// 16 channel buffers of 2048 samples, filled with a sentinel.
struct Buffers {
    Buffers()
    {
        for (int k = 0; k < 16; ++k) {
            storage[k].assign(2048, kSentinel);
            pointers[k] = storage[k].data();
        }
    }
    bool untouched() const
    {
        for (const auto& channel : storage)
            for (float sample : channel)
                if (sample != kSentinel)
                    return false;
        return true;
    }
    std::array<std::vector<float>, 16> storage;
    std::array<float*, 16> pointers{};
};

bool waitUntilIdle(TandorWorkThread& relay)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (relay.isBusy()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(TandorWorkThread, RelayWithoutEngineRendersNothing)
{
    TandorWorkThread relay(nullptr);
    Buffers buffers;
    EXPECT_TRUE(relay.render(buffers.pointers.data(), nullptr, 256, 16, 0));
    EXPECT_TRUE(relay.render(buffers.pointers.data(), nullptr, 4096, 16, 0));
    EXPECT_TRUE(relay.renderSync(buffers.pointers.data(), 256, 16, 0));
    EXPECT_TRUE(buffers.untouched());
    EXPECT_FALSE(relay.isBusy());
}

TEST(TandorWorkThread, StopWithoutWorkerDoesNothing)
{
    TandorWorkThread relay(nullptr);
    relay.stop();
    relay.stop();
    EXPECT_FALSE(relay.isBusy());
}

TEST(TandorWorkThread, AsynchronousRequestNeedsAWorker)
{
    TandorWorkThread relay(nullptr);
    Buffers buffers;
    EXPECT_FALSE(relay.renderAsync(buffers.pointers.data(), 256, 16, 0));
    EXPECT_FALSE(relay.isBusy());   // a refused request leaves nothing outstanding
}

TEST(TandorWorkThread, WorkerServesRequestsOneAfterAnotherAndStops)
{
    TandorWorkThread relay(nullptr);
    Buffers buffers;
    ASSERT_TRUE(relay.start());
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(waitUntilIdle(relay));
        EXPECT_TRUE(relay.renderAsync(buffers.pointers.data(), 256, 16, 0));
    }
    ASSERT_TRUE(waitUntilIdle(relay));
    ASSERT_TRUE(relay.start());   // restarting stops the running worker first
    EXPECT_TRUE(relay.renderAsync(buffers.pointers.data(), 256, 16, 0));
    relay.stop();
    EXPECT_FALSE(relay.renderAsync(buffers.pointers.data(), 256, 16, 0));
}

// A stop that comes before the worker has served a request drops the
// request: nothing stays outstanding, so the relay takes requests again.
// Whether the worker gets to a request first is up to the scheduler; over
// many rounds some requests are dropped.
TEST(TandorWorkThread, StopDropsAnUnservedRequestAndTheRelayTakesRequestsAgain)
{
    TandorWorkThread relay(nullptr);
    Buffers buffers;
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(relay.start());
        ASSERT_TRUE(relay.renderAsync(buffers.pointers.data(), 256, 16, 0)) << "round " << round;
        relay.stop();
        ASSERT_FALSE(relay.isBusy()) << "round " << round;
    }
    EXPECT_TRUE(relay.renderSync(buffers.pointers.data(), 256, 16, 0));
}

TEST(TandorWorkThread, DestroyingARunningRelayEndsItsWorker)
{
    Buffers buffers;
    auto relay = std::make_unique<TandorWorkThread>(nullptr);
    ASSERT_TRUE(relay->start());
    relay->renderAsync(buffers.pointers.data(), 256, 16, 0);
    relay.reset();   // joins; a worker left behind would use the freed relay
    SUCCEED();
}

// The relay runs the engine's block at once. With no drummer loaded the
// engine writes silence into its enabled pair (pair 0) and leaves the
// disabled ones as they were; larger blocks are capped by the engine.
TEST(TandorWorkThread, RenderRunsTheEnginesBlockNow)
{
    tandorhost engine;
    TandorWorkThread relay(&engine);
    Buffers buffers;
    const double before = engine.timeInfo.samplePos;
    EXPECT_TRUE(relay.render(buffers.pointers.data(), nullptr, 256, 16, 0));
    EXPECT_EQ(engine.timeInfo.samplePos, before + 256);
    EXPECT_TRUE(relay.render(buffers.pointers.data(), nullptr, 4096, 16, 0));
    EXPECT_EQ(engine.timeInfo.samplePos, before + 256 + 2048);
    EXPECT_EQ(buffers.storage[0][0], 0.0f);
    EXPECT_EQ(buffers.storage[1][2047], 0.0f);
    EXPECT_EQ(buffers.storage[2][0], kSentinel);
}

TEST(TandorWorkThread, WorkerRendersTheEngineAndRefusesWhileBusy)
{
    tandorhost engine;
    TandorWorkThread relay(&engine);
    Buffers buffers;
    ASSERT_TRUE(relay.start());
    const double before = engine.timeInfo.samplePos;
    {
        // The engine's block waits for its host lock: the request stays
        // outstanding, and no other is taken meanwhile.
        CriticalRegionGuard hold(engine.hostLock);
        ASSERT_TRUE(relay.renderAsync(buffers.pointers.data(), 512, 16, 0));
        EXPECT_TRUE(relay.isBusy());
        EXPECT_FALSE(relay.renderAsync(buffers.pointers.data(), 512, 16, 0));
        EXPECT_FALSE(relay.renderSync(buffers.pointers.data(), 512, 16, 0));
    }
    ASSERT_TRUE(waitUntilIdle(relay));
    EXPECT_EQ(engine.timeInfo.samplePos, before + 512);
    EXPECT_EQ(buffers.storage[0][511], 0.0f);

    EXPECT_TRUE(relay.renderSync(buffers.pointers.data(), 128, 16, 0));
    EXPECT_FALSE(relay.isBusy());
    EXPECT_EQ(engine.timeInfo.samplePos, before + 640);
    relay.stop();
}

}  // namespace
