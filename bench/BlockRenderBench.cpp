// Cost of one 256-frame engine block at full load: 12 drummers of 16
// outputs, a full MIDI queue, all 8 output pairs enabled, the metronome on,
// with the per-channel mixer off and on. A block of 256 frames lasts 5.8 ms
// at 44100 Hz; cpu_s_per_audio_s says how much of that it takes.
#include "common/TestPlugins.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 256;

class StoreLevels : public MixerListener, public VellmarkMixerListener {
public:
    void setLevel(int channel, float left, float right) override
    {
        drummer[channel % 16] = {left, right};
    }
    void setLevel(int slot, int channel, float left, float right) override
    {
        outputs[slot % 12][channel % 16] = {left, right};
    }
    std::array<std::array<float, 2>, 16> drummer{};
    std::array<std::array<std::array<float, 2>, 16>, 12> outputs{};
};

struct FullLoad {
    explicit FullLoad(bool channelMixer)
    {
        if (std::getenv("TANDOR_TEST_PLUGINS") == nullptr)
            setenv("TANDOR_TEST_PLUGINS", TANDOR_BENCH_PLUGIN_DIR, 0);
        host.setMixerListener(&levels);
        host.vellmarkListener.store(&levels);
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) {
            buffers[c].assign(tandorhost::kMaxFrames, 0.0f);
            outputs[c] = buffers[c].data();
            host.outputEnabled[c].store(1);
        }
        for (int s = 0; s < tandorhost::kSlotCount; ++s) {
            auto plugin = std::make_unique<testplugins::TestPlugin>("TestDrummer16.vst", &HostCallback);
            if (!plugin->ok()) {
                error = plugin->error();
                return;
            }
            plugin->control()->signal.store(testdrummer::kSignalRamp);
            host.setEffect(plugin->effect(), s);
            host.setMidiInputEnabled(s, 0, true);
            if (channelMixer) {
                host.enableChannelMixer(s);
                for (int ch = 0; ch < 16; ++ch) {
                    host.setChannelRoute(s, ch, ch / 2, false);
                    host.setChannelPan(s, ch, ch % 2 == 0 ? 0.25f : 0.75f);
                }
            }
            plugins.push_back(std::move(plugin));
        }
        host.setMetronomeOn(true);
        // Notes on channel 10 from input 0, every drummer takes them all.
        for (int e = 0; e < tandorhost::kQueueEntries; ++e) {
            fullQueue[2 * e] = 0x99 | (36 + e % 40) << 8 | 100 << 16;
            fullQueue[2 * e + 1] = 0;
        }
    }

    void fillQueue()
    {
        std::copy(fullQueue.begin(), fullQueue.end(), host.queue.get());
        host.queueFill.store(tandorhost::kQueueWords);
    }

    std::vector<std::unique_ptr<testplugins::TestPlugin>> plugins;  // closed after the engine
    tandorhost host;
    StoreLevels levels;
    std::array<std::vector<float>, tandorhost::kOutputChannels> buffers;
    std::array<float*, tandorhost::kOutputChannels> outputs{};
    std::array<std::uint64_t, tandorhost::kQueueWords> fullQueue{};
    std::string error;
};

void BlockAtFullLoad(benchmark::State& state)
{
    FullLoad load(state.range(0) != 0);
    if (!load.error.empty()) {
        state.SkipWithError(load.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        load.fillQueue();
        state.ResumeTiming();
        load.host.renderBlock(load.outputs.data(), nullptr, kFrames, 0);
        benchmark::DoNotOptimize(load.buffers[15][kFrames - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / 44100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void MixOnly(benchmark::State& state)
{
    // The same engine with an empty queue and silent drummers: mostly the mix.
    FullLoad load(state.range(0) != 0);
    if (!load.error.empty()) {
        state.SkipWithError(load.error.c_str());
        return;
    }
    for (auto& plugin : load.plugins)
        plugin->control()->signal.store(testdrummer::kSignalSilence);
    for (auto _ : state) {
        load.host.renderBlock(load.outputs.data(), nullptr, kFrames, 0);
        benchmark::DoNotOptimize(load.buffers[15][kFrames - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

BENCHMARK(BlockAtFullLoad)->ArgName("channelMixer")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixOnly)->ArgName("channelMixer")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
