// The drummer and the metronome through the audio host on JACK servers of
// several periods, at several chosen buffer sizes: JACK's period is cut into
// blocks of at most the buffer size, one after the other in the same cycle,
// so every click stays on its beat and the drummer's level is exact, with
// no latency added.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JackMonitor.h"
#include "JackTestServer.h"
#include "Watchdog.h"
#include "common/ClickGrid.h"
#include "common/TestPlugins.h"
#include "engine/audio/AudioHost.h"
#include "engine/audio/TandorWorkThread.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

namespace {

const char* const kJack = "JACK Audio Connection Kit";
constexpr int kRate = 44100;
// A quick tempo, so that a few beats take little audio: on a busy machine a
// dummy server at a short period plays far slower than real time.
constexpr double kTempo = 240.0;
constexpr long kBeat = 11025;   // frames of a beat at kTempo
// The test drummer writes (c + 1) / 32 on output c.
constexpr double kLeft = 1.0 / 32.0;
constexpr double kRight = 2.0 / 32.0;
constexpr size_t kQuiet = 2000;   // frames of the level alone before a click

// The relay the audio host calls: the sizes of the blocks it is asked for
// and the engine's left output, block after block.
class BlockRecordingRelay : public CWorkThread {
public:
    BlockRecordingRelay(CWorkThread& inner_, size_t capacity) : inner(inner_), left(capacity) {}
    bool render(float** outputs, void* input, int frames, int channels, int64_t blockTime) override
    {
        inner.render(outputs, input, frames, channels, blockTime);
        if (frames < smallest.load(std::memory_order_relaxed))
            smallest.store(frames, std::memory_order_relaxed);
        if (frames > largest.load(std::memory_order_relaxed))
            largest.store(frames, std::memory_order_relaxed);
        const size_t at = recorded.load(std::memory_order_relaxed);
        const size_t n = std::min(left.size() - at, static_cast<size_t>(frames));
        std::copy_n(outputs[0], n, left.begin() + static_cast<long>(at));
        recorded.store(at + n, std::memory_order_release);
        return true;
    }
    // GUI thread, while no stream runs.
    void reset()
    {
        smallest = 1 << 30;
        largest = 0;
        recorded = 0;
    }

    CWorkThread& inner;
    std::vector<float> left;
    std::atomic<size_t> recorded{0};
    std::atomic<int> smallest{1 << 30};
    std::atomic<int> largest{0};
};

struct Period {
    int frames;
    std::vector<int> bufferSizes;
};

void PrintTo(const Period& period, std::ostream* out)
{
    *out << "period " << period.frames;
}

class JackBlocks : public ::testing::TestWithParam<Period> {};

TEST_P(JackBlocks, EveryClickOnItsGridAndTheDrummersLevelExact)
{
    const Period period = GetParam();
    Watchdog watchdog(175);
    JackTestServer server(16, kRate, period.frames);
    ASSERT_TRUE(server.started());
    JackMonitor monitor(server.name(), 2, 120 * static_cast<size_t>(kRate));
    ASSERT_TRUE(monitor.connected());
    // The program's own client picks its server at every open.
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());

    tandorhost engine;
    ASSERT_FALSE(engine.clicks.empty()) << "no click sounds found";
    testplugins::TestPlugin drummer("TestDrummer2.vst", &HostCallback);
    ASSERT_TRUE(drummer.ok()) << drummer.error();
    ASSERT_TRUE(engine.setEffect(drummer.effect(), 0));
    TandorWorkThread engineRelay(&engine);
    BlockRecordingRelay relay(engineRelay, 30 * static_cast<size_t>(kRate));
    const std::uint64_t sound = engine.getClickIndex("Click3_Hard");
    engine.setAccentClick(sound);
    engine.setClick(sound);
    engine.setTempo(kTempo);
    engine.setMetronomeOn(true);

    auto audio = std::make_unique<AudioHost>();
    audio->onStreamRate = [&](double rate) { engine.setSampleRate(rate); };
    audio->setRenderer(&relay);
    for (int bufferSize : period.bufferSizes) {
        SCOPED_TRACE("period " + std::to_string(period.frames) + ", buffer size " + std::to_string(bufferSize));
        audio->unloadDriver();
        relay.reset();
        ASSERT_TRUE(audio->openNewDev(kJack, "system", "", bufferSize, -1, 0));

        // Heard at the device: click starts a beat apart, each after the
        // drummer's level held exactly on both sides (the dummy driver runs
        // late now and then, most at short periods and on a busy machine:
        // only where JACK played cleanly is a distance off the beat a
        // fault, and a recording without a beat heard whole is reported,
        // not judged).
        const size_t from = monitor.frames();
        clickgrid::Grid left, right;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             (left.onBeat < 3 || right.onBeat < 3) && std::chrono::steady_clock::now() < end;) {
            if (!monitor.waitForFrames(monitor.frames() + kRate / 2, 30))
                break;
            const auto clean = [&](size_t a, size_t b) { return monitor.clean(a, b); };
            left = clickgrid::judgeGrid(clickgrid::clickStarts(monitor.channel(0), from, monitor.frames(), kLeft,
                                                               kQuiet, 0.0),
                                        kBeat, 0, kQuiet, clean);
            right = clickgrid::judgeGrid(clickgrid::clickStarts(monitor.channel(1), from, monitor.frames(), kRight,
                                                                kQuiet, 0.0),
                                         kBeat, 0, kQuiet, clean);
        }
        EXPECT_EQ(left.off, std::vector<long>{});
        EXPECT_EQ(right.off, std::vector<long>{});
        if (left.onBeat < 3 || right.onBeat < 3) {
            // JACK never played three beats cleanly (a short period on a
            // busy machine): what holds through late cycles is still
            // judged: the drummer's exact level reaches the device on both
            // sides.
            const size_t to = monitor.frames();
            for (int side = 0; side < 2; ++side) {
                const float level = static_cast<float>(side == 0 ? kLeft : kRight);
                const float* samples = monitor.channel(side);
                EXPECT_TRUE(std::find(samples + from, samples + to, level) != samples + to)
                    << "the drummer's level never reached side " << side;
            }
        }

        // The engine's own side needs a few beats rendered, however slowly
        // the server runs.
        const size_t wanted = 4 * static_cast<size_t>(kBeat);
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(50);
             relay.recorded.load(std::memory_order_acquire) < wanted && std::chrono::steady_clock::now() < end;)
            monitor.waitForFrames(monitor.frames() + kRate / 4, 5);
        const size_t rendered = relay.recorded.load(std::memory_order_acquire);
        audio->unloadDriver();

        // Rendered: JACK's period in blocks of at most the buffer size.
        const int block = std::min({bufferSize, AudioHost::kBufferFrames, period.frames});
        EXPECT_EQ(relay.largest.load(), block);
        EXPECT_EQ(relay.smallest.load(), block);
        // Every click the engine rendered is on its beat.
        const auto starts = clickgrid::clickStarts(relay.left.data(), 0, rendered, kLeft, kQuiet, 0.0);
        ASSERT_GE(starts.size(), 3u);
        for (size_t i = 2; i < starts.size(); ++i)
            EXPECT_EQ(static_cast<long>(starts[i] - starts[i - 1]), kBeat) << "click " << i;
    }
    audio.reset();
    engine.removeEffect(0);
}

std::string periodName(const ::testing::TestParamInfo<Period>& info)
{
    return "Period" + std::to_string(info.param.frames);
}

INSTANTIATE_TEST_SUITE_P(Periods, JackBlocks,
                         // Above a 64-frame period every buffer size gives the
                         // same blocks: the smallest and the largest stand for
                         // them (a short period is slow on a busy machine).
                         ::testing::Values(Period{64, {64, 2048}}, Period{256, {64, 256, 2048}},
                                           Period{4096, {64, 256, 2048}}),
                         periodName);

}  // namespace
