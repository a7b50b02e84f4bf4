// Decoding cost of packed sample storage: one second of a decaying 16-bit
// sound, sequential and from random starts with the key table.

#include "support/samples/PackedArray.h"
#include "support/resample/Resample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Seed 1 gives every run the same input: a sine plus noise whose envelope falls by a factor of e
// every 6000 samples.
std::vector<float> Hit(int n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> noise(-1.f, 1.f);
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    x[size_t(i)] = std::exp(-float(i) / 6000.f) * (0.6f * std::sin(0.03f * float(i)) + 0.3f * noise(rng));
  return x;
}

void BM_UnpackWhole(benchmark::State& state) {
  const int n = 44100;
  const std::vector<float> x = Hit(n);
  PackedArray p;
  // The argument is combined with PACK_RANDOM_ACCESS, giving cases 1 and 3.
  p.Build(x.data(), n, 16, int(state.range(0)) | PACK_RANDOM_ACCESS);
  std::vector<float> out(static_cast<size_t>(n));
  for (auto _ : state) {
    UnpackCursor c;
    // One cursor carries across 256-sample calls; 44100 = 172 × 256 + 68, so the last call asks
    // for 68 samples.
    for (int at = 0; at < n; at += 256) p.Unpack(out.data() + at, at, std::min(256, n - at), &c);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_UnpackWhole)->Arg(1)->Arg(3);

void BM_UnpackRandomStarts(benchmark::State& state) {
  const int n = 44100;
  const std::vector<float> x = Hit(n);
  PackedArray p;
  p.Build(x.data(), n, 16, 3 | PACK_RANDOM_ACCESS);
  std::mt19937 rng(2);
  float out[64];
  for (auto _ : state) {
    UnpackCursor c;
    // Starts range over 0..n − 65, so all 64 samples lie inside the data, with a fresh cursor each
    // time.
    p.Unpack(out, int(rng() % (n - 64)), 64, &c);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_UnpackRandomStarts);

void BM_FFTResampleSecond(benchmark::State& state) {
  const std::vector<float> x = Hit(44100);
  std::vector<float> out(22050);
  for (auto _ : state) {
    // One second of 44100 samples becomes 22050.
    FFTResample(44100, x.data(), 22050, out.data(), 3);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FFTResampleSecond);

}  // namespace
