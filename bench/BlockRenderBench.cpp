// Cost of one 256-frame engine block at full load: 12 drummers of 16
// outputs, a full MIDI queue, all 8 output pairs enabled, the metronome on,
// with the per-channel mixer off and on. A block of 256 frames lasts 5.8 ms
// at 44100 Hz; cpu_s_per_audio_s says how much of that it takes.
#include "common/TestPlugins.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"
#include "engine/midi/VstEventList.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Every benchmark here renders blocks of exactly this size, and the throughput and rate counters
// multiply the iteration count by it.
constexpr int kFrames = 256;

// Takes the level reports from both listener interfaces and only stores them, so metering adds
// little to the measured block; the modulo keeps any index inside the arrays, e.g. channel 17
// lands in drummer[1].
class StoreLevels : public MixerListener, public VellmarkMixerListener {
public:
    void setLevel(int channel, float left, float right) override
    {
        drummer[channel % 16] = {left, right};
    }
    // The per-slot overload: slot 13, channel 3 is stored at outputs[1][3].
    void setLevel(int slot, int channel, float left, float right) override
    {
        outputs[slot % 12][channel % 16] = {left, right};
    }
    std::array<std::array<float, 2>, 16> drummer{};
    std::array<std::array<std::array<float, 2>, 16>, 12> outputs{};
};

struct FullLoad {
    // If a plug-in fails to load, the constructor returns early with error set and later slots
    // left empty, so callers must check error before rendering.
    explicit FullLoad(bool channelMixer)
    {
        // The overwrite flag is 0, so a directory already set in the environment wins over the
        // build-time one.
        if (std::getenv("TANDOR_TEST_PLUGINS") == nullptr)
            setenv("TANDOR_TEST_PLUGINS", TANDOR_BENCH_PLUGIN_DIR, 0);
        host.setMixerListener(&levels);
        host.vellmarkListener.store(&levels);
        // Each output channel gets a zeroed buffer of kMaxFrames samples, outputs holds their
        // pointers for renderBlock, and every channel is enabled.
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
            // A ramp makes every drummer produce non-silent output, so the mix does real work.
            plugin->control()->signal.store(testdrummer::kSignalRamp);
            host.setEffect(plugin->effect(), s);
            host.setMidiInputEnabled(s, 0, true);
            if (channelMixer) {
                host.enableChannelMixer(s);
                for (int ch = 0; ch < 16; ++ch) {
                    // Channel ch goes to pair ch/2, with even channels panned to 0.25 and odd ones
                    // to 0.75; e.g. channels 4 and 5 both reach pair 2.
                    host.setChannelRoute(s, ch, ch / 2, false);
                    host.setChannelPan(s, ch, ch % 2 == 0 ? 0.25f : 0.75f);
                }
            }
            plugins.push_back(std::move(plugin));
        }
        host.setMetronomeOn(true);
        // Notes on channel 10 from input 0, every drummer takes them all.
        for (int e = 0; e < tandorhost::kQueueEntries; ++e) {
            // Each entry is two 64-bit words: status 0x99 in the low byte, note 36 + e % 40 in the
            // next byte, velocity 100 in the third, then a zero word; e.g. e = 41 gives note 37.
            fullQueue[2 * e] = 0x99 | (36 + e % 40) << 8 | 100 << 16;
            fullQueue[2 * e + 1] = 0;
        }
    }

    void fillQueue()
    {
        // Called with timing paused before every block, so each timed block starts from the same
        // full queue.
        std::copy(fullQueue.begin(), fullQueue.end(), host.queue.get());
        host.queueFill.store(tandorhost::kQueueWords);
    }

    // Members are destroyed in reverse order of declaration, so this must stay above host.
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
    // The benchmark argument turns the channel mixer off (0) or on (1).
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
        // Reading the last sample of the last channel keeps the render from being optimised away.
        benchmark::DoNotOptimize(load.buffers[15][kFrames - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    // Audio seconds are iterations × 256 / 44100; kIsRate divides by elapsed time and kInvert
    // flips it, e.g. 1000 blocks (5.8 s of audio) in 0.58 s reports 0.1.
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
    // Silence is set once, before the loop, and the queue is never filled.
    for (auto& plugin : load.plugins)
        plugin->control()->signal.store(testdrummer::kSignalSilence);
    for (auto _ : state) {
        load.host.renderBlock(load.outputs.data(), nullptr, kFrames, 0);
        benchmark::DoNotOptimize(load.buffers[15][kFrames - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void PluginMidiAtFullLoad(benchmark::State& state)
{
    // The plug-ins' MIDI store full before every block: a list from each of
    // 64 senders, later lists earlier in the block, so that every drummer's
    // delivery list is put in time order from the reverse.
    FullLoad load(false);
    if (!load.error.empty()) {
        state.SkipWithError(load.error.c_str());
        return;
    }
    constexpr int kSenders = EffectEventStore::kMaxLists;
    // Integer division drops any remainder of kMaxEvents.
    constexpr int kPerList = EffectEventStore::kMaxEvents / kSenders;
    std::array<int, kSenders> senders{};
    std::vector<std::vector<VstMidiEvent>> events(kSenders, std::vector<VstMidiEvent>(kPerList));
    std::vector<std::unique_ptr<VstEventList>> lists;
    for (int s = 0; s < kSenders; ++s) {
        lists.push_back(std::make_unique<VstEventList>(kPerList));
        for (int e = 0; e < kPerList; ++e) {
            VstMidiEvent& event = events[s][e];
            event.type = kVstMidiType;
            event.byteSize = sizeof(VstMidiEvent);
            // Sender s places its events at frames 255 − 3s − e % 3, e.g. s = 0 at 255..253 and s
            // = 1 at 252..250, so later senders fall earlier.
            event.deltaFrames = kFrames - 1 - 3 * s - e % 3;
            event.midiData[0] = static_cast<char>(0x90 | e % 16);
            event.midiData[1] = static_cast<char>(36 + e % 40);
            event.midiData[2] = 100;
            // The list holds pointers into events, which must stay unresized while lists are in
            // use.
            lists.back()->add(reinterpret_cast<VstEvent*>(&event));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        load.fillQueue();
        for (int s = 0; s < kSenders; ++s)
            load.host.effectEvents.append(lists[s]->get(), true, &senders[s]);
        state.ResumeTiming();
        load.host.renderBlock(load.outputs.data(), nullptr, kFrames, 0);
        benchmark::DoNotOptimize(load.buffers[15][kFrames - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / 44100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(PluginMidiAtFullLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlockAtFullLoad)->ArgName("channelMixer")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixOnly)->ArgName("channelMixer")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
