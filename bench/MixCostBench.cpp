// The render's own cost: drummers that do nothing (null plug-ins), so only
// the engine's block work is measured, each case beside a straightforward
// summing loop that does the same arithmetic over buffers of the same
// shape. Compare the pairs of one run: Engine/<drummers>x<outputs>/<frames>
// against Naive/<drummers>x<outputs>/<frames>.
#include "engine/host/tandorHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A plug-in that answers nothing and renders nothing.
struct NullPlugin {
    explicit NullPlugin(int outputs) {
        effect.magic = kEffectMagic;
        effect.dispatcher = [](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr { return 0; };
        effect.processReplacing = [](AEffect*, float**, float**, VstInt32) {};
        effect.numOutputs = outputs;
    }
    AEffect effect{};
};

struct NullLoad {
    NullLoad(int drummers, int outputsEach, bool channelMixer) {
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) {
            buffers[c].assign(tandorhost::kMaxFrames, 0.0f);
            outputs[c] = buffers[c].data();
            host.outputEnabled[c].store(1);
        }
        for (int s = 0; s < drummers; ++s) {
            plugins.push_back(std::make_unique<NullPlugin>(outputsEach));
            host.setEffect(&plugins.back()->effect, s);
            host.setSlotVolume(s, 0.5f);
            if (channelMixer) {
                host.enableChannelMixer(s);
                for (int ch = 0; ch < outputsEach; ++ch) {
                    host.setChannelRoute(s, ch, ch / 2, false);
                    host.setChannelPan(s, ch, ch % 2 == 0 ? 0.0f : 1.0f);
                }
            }
        }
    }
    std::vector<std::unique_ptr<NullPlugin>> plugins;  // outlive the engine
    tandorhost host;
    std::array<std::vector<float>, tandorhost::kOutputChannels> buffers;
    std::array<float*, tandorhost::kOutputChannels> outputs{};
};

void runEngine(benchmark::State& state, bool channelMixer) {
    const int drummers = static_cast<int>(state.range(0));
    const int outputsEach = static_cast<int>(state.range(1));
    const int frames = static_cast<int>(state.range(2));
    NullLoad load(drummers, outputsEach, channelMixer);
    for (auto _ : state) {
        load.host.renderBlock(load.outputs.data(), nullptr, frames, 0);
        benchmark::DoNotOptimize(load.buffers[0][0]);
    }
    load.host.removePlkEffect();
    for (int s = 0; s < drummers; ++s) load.host.removeEffect(s);
}

void Engine(benchmark::State& state) { runEngine(state, false); }
void EngineChannelMixer(benchmark::State& state) { runEngine(state, true); }

// What a plain host would write: each drummer's pairs summed with its gain,
// a running peak per sample, then the master gain with its peak.
void Naive(benchmark::State& state) {
    const int drummers = static_cast<int>(state.range(0));
    const int outputsEach = static_cast<int>(state.range(1));
    const int frames = static_cast<int>(state.range(2));
    std::vector<std::vector<float>> sources(static_cast<std::size_t>(drummers * outputsEach),
                                            std::vector<float>(tandorhost::kMaxFrames, 0.0f));
    std::array<std::vector<float>, tandorhost::kOutputChannels> out;
    for (auto& buffer : out) buffer.assign(tandorhost::kMaxFrames, 0.0f);
    std::vector<float> peaks(static_cast<std::size_t>(drummers) * 2, 0.0f);
    float masterPeak = 0.0f;
    for (auto _ : state) {
        for (int p = 0; p < 8; ++p) {
            float* L = out[2 * p].data();
            float* R = out[2 * p + 1].data();
            bool first = true;
            for (int d = 0; d < drummers; ++d) {
                if (2 * p + 1 >= outputsEach) continue;
                const float* sL = sources[d * outputsEach + 2 * p].data();
                const float* sR = sources[d * outputsEach + 2 * p + 1].data();
                float pl = peaks[2 * d], pr = peaks[2 * d + 1];
                for (int i = 0; i < frames; ++i) {
                    const float l = 0.5f * sL[i];
                    const float r = 0.5f * sR[i];
                    L[i] = first ? l : L[i] + l;
                    R[i] = first ? r : R[i] + r;
                    pl = std::max(pl, std::fabs(l));
                    pr = std::max(pr, std::fabs(r));
                }
                peaks[2 * d] = pl;
                peaks[2 * d + 1] = pr;
                first = false;
            }
            if (first) {
                std::fill(L, L + frames, 0.0f);
                std::fill(R, R + frames, 0.0f);
                continue;
            }
            for (int i = 0; i < frames; ++i) {
                L[i] *= 1.0f;
                R[i] *= 1.0f;
                masterPeak = std::max(masterPeak, std::max(std::fabs(L[i]), std::fabs(R[i])));
            }
        }
        benchmark::DoNotOptimize(out[0][0]);
        benchmark::DoNotOptimize(masterPeak);
        benchmark::ClobberMemory();
    }
}

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"drummers", "outputs", "frames"});
    b->Args({12, 16, 64})->Args({12, 16, 256})->Args({12, 2, 64})->Args({12, 2, 256});
    b->Args({0, 2, 256});  // an empty block: the fixed cost
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(Engine)->Apply(Cases);
BENCHMARK(Naive)->Apply(Cases);
// One-output drummers: the plain path hears the output on both sides, the
// per-channel mixer once, panned.
BENCHMARK(Engine)->ArgNames({"drummers", "outputs", "frames"})
    ->Args({12, 1, 64})->Args({12, 1, 256})->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineChannelMixer)->ArgNames({"drummers", "outputs", "frames"})
    ->Args({12, 16, 64})->Args({12, 16, 256})->Args({12, 2, 64})->Args({12, 1, 64})->Args({12, 1, 256})
    ->Unit(benchmark::kMicrosecond);
