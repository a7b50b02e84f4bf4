// A new sample rate while the stream plays (a server may change its rate
// during play): the render goes on with the other drummers while one takes
// its time over the change, and that one gets no process call meanwhile.
#include "EngineFixture.h"
#include "engine/host/SampleRate.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A drummer that, told a new rate, stays inside effSetSampleRate until the
// test lets it go. It plays 0.5 on both outputs, and counts process calls
// that come between its effMainsChanged 0 and 1.
struct SlowRateChange {
    SlowRateChange() {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        effect.object = this;
    }
    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float opt) {
        auto* self = static_cast<SlowRateChange*>(effect->object);
        if (opcode == effMainsChanged) self->suspended.store(value == 0);
        if (opcode == effSetSampleRate) {
            std::unique_lock<std::mutex> hold(self->mutex);
            self->rate = opt;
            self->inside = true;
            self->changed.notify_all();
            self->changed.wait(hold, [self] { return self->released; });
        }
        return 0;
    }
    static void process(AEffect* effect, float**, float** outputs, VstInt32 frames) {
        auto* self = static_cast<SlowRateChange*>(effect->object);
        if (self->suspended.load()) self->processWhileSuspended.fetch_add(1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i) outputs[c][i] = 0.5f;
    }
    void release() {
        std::lock_guard<std::mutex> hold(mutex);
        released = true;
        changed.notify_all();
    }

    AEffect effect{};
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;    // in effSetSampleRate
    bool released = false;  // may leave it
    float rate = 0.0f;
    std::atomic<bool> suspended{false};
    std::atomic<int> processWhileSuspended{0};
};

class RateChangeWhilePlayingTest : public enginetest::EngineTest {
protected:
    // The rate plug-ins loaded later are given is process-wide.
    ~RateChangeWhilePlayingTest() override { defaultSampleRate = 44100.0f; }
};

// Waits until `done` holds, within a bound that only a failure reaches.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(RateChangeWhilePlayingTest, TheOtherDrummersPlayOnWhileOneTakesItsTime) {
    loadInto(0);  // 1/32 on its left output
    SlowRateChange slow;
    ASSERT_TRUE(host->setEffect(&slow.effect, 1));
    loadInto(2);
    constexpr float kOthers = 2.0f / 32.0f;
    constexpr float kAll = kOthers + 0.5f;

    // The audio thread: blocks one after the other, each judged by what
    // the phase was when it started.
    enum Phase { kBefore, kHeld, kReleased };
    std::atomic<int> phase{kBefore};
    std::atomic<bool> stop{false};
    std::atomic<int> heldBlocks{0};
    std::atomic<int> heldBlocksWithTheSlowOne{0};
    std::atomic<int> blocksWithAllAfterRelease{0};
    std::thread audio([&] {
        std::array<std::array<float, tandorhost::kMaxFrames>, tandorhost::kOutputChannels> buffers{};
        float* outputs[tandorhost::kOutputChannels];
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) outputs[c] = buffers[c].data();
        while (!stop.load()) {
            const int now = phase.load();
            host->renderBlock(outputs, nullptr, 256, 0);
            const float level = buffers[0][0];
            if (now == kHeld) {
                if (level != kOthers) heldBlocksWithTheSlowOne.fetch_add(1);
                heldBlocks.fetch_add(1);
            } else if (now == kReleased && level == kAll) {
                blocksWithAllAfterRelease.fetch_add(1);
            }
        }
    });
    std::thread gui([&] { host->setSampleRate(48000.0); });
    // Whatever happens below, the drummer is let go and the threads end.
    struct Finish {
        std::function<void()> run;
        ~Finish() { run(); }
    } finish{[&] {
        slow.release();
        gui.join();
        stop.store(true);
        audio.join();
        host->removeEffect(1);
    }};

    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> hold(slow.mutex);
        return slow.inside;
    })) << "the drummer was never told the new rate";
    phase.store(kHeld);
    ASSERT_TRUE(waitUntil([&] { return heldBlocks.load() >= 50; }))
        << "the render waited for the drummer's rate change (" << heldBlocks.load() << " blocks)";
    EXPECT_EQ(heldBlocksWithTheSlowOne.load(), 0) << "of " << heldBlocks.load() << " blocks";

    phase.store(kReleased);
    slow.release();
    // The drummer plays again once it has its rate.
    EXPECT_TRUE(waitUntil([&] { return blocksWithAllAfterRelease.load() > 0; }));
    EXPECT_EQ(slow.processWhileSuspended.load(), 0);
    EXPECT_EQ(slow.rate, 48000.0f);
}

}  // namespace
