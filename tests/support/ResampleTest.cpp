/*
 * Tests for the resampling library: a 16-point real FFT checked against signals whose spectra are
 * known, the whole-array FFTResample, the nearest and linear resamplers, and the streaming
 * Resampler. Init gives the stream its ratio and bufferSize, and Process then takes input pieces.
 * The main check compares the stream, sample for sample, with FFTResample run on the same input
 * preceded by 16 zeros.
 */
#include "support/resample/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Makes a twiddle table for 16 points and passes a copy of x as the data buffer, so the caller's
// vector is never touched. The 16 results are read from the pointer RealFFT returns.
std::vector<double> Spectrum(const std::vector<double>& x, int sign) {
  std::unique_ptr<double[]> tw(MakeTwiddleTable(1, 16));
  std::vector<double> data = x, work(16);
  const double* out = RealFFT(sign, data.data(), work.data(), tw.get(), 16);
  return std::vector<double>(out, out + 16);
}

TEST(ResampleTest, RealFFTOfImpulseConstantCosineAndSine) {
  std::vector<double> impulse(16, 0.0), constant(16, 1.0), cosine(16), sine(16);
  impulse[0] = 1.0;
  for (int t = 0; t < 16; ++t) {
    cosine[size_t(t)] = std::cos(2 * kPi * t / 16);
    sine[size_t(t)] = std::sin(2 * kPi * t / 16);
  }
  for (int sign : {1, -1}) {
    const auto a = Spectrum(impulse, sign);
    // Together, these expectations show how the output is packed: index 0 holds the constant term
    // and index 1 the term at half the length. After that, bin k has its real part at 2k and its
    // imaginary part at 2k + 1. An impulse gives 1 in every real slot.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[size_t(k)], (k < 2 || k % 2 == 0) ? 1.0 : 0.0, 1e-12) << k;
    const auto b = Spectrum(constant, sign);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(b[size_t(k)], k == 0 ? 16.0 : 0.0, 1e-12) << k;
    const auto c = Spectrum(cosine, sign);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(c[size_t(k)], k == 2 ? 8.0 : 0.0, 1e-12) << k;
    const auto d = Spectrum(sine, sign);
    // The sine's imaginary part takes the sign passed to RealFFT, so the same input reads +8 or -8
    // at index 3.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(d[size_t(k)], k == 3 ? 8.0 * sign : 0.0, 1e-12) << k;
  }
}

std::vector<float> Sine(int n, double cyclesPerSample, double amplitude = 0.8) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = float(amplitude * std::sin(2 * kPi * cyclesPerSample * i));
  return v;
}

TEST(ResampleTest, SameLengthGivesTheInputBack) {
  // Both flag values must give back the input within 1e-5 when the lengths are equal.
  for (int flags : {0, 3}) {
    for (const auto& x : {std::vector<float>(500, 0.7f), Sine(500, 0.03)}) {
      std::vector<float> y(500);
      FFTResample(500, x.data(), 500, y.data(), flags);
      for (int i = 0; i < 500; ++i) ASSERT_NEAR(y[size_t(i)], x[size_t(i)], 1e-5) << flags << " at " << i;
    }
  }
}

// Halving the rate keeps a tone at 0.4 of the input's Nyquist frequency within
// 1 % and takes one at 0.9 of it below 1 %.
TEST(ResampleTest, HalvingTheRateBandLimits) {
  const int n = 4096;
  for (const auto& [fraction, low, high] : {std::tuple{0.4, 0.99, 1.01}, std::tuple{0.9, 0.0, 0.01}}) {
    // Input Nyquist is 0.5 cycles per sample, so fraction 0.4 is 0.2 cycles per sample. After
    // halving, that becomes 0.4 cycles per output sample, below the new limit of 0.5. Fraction 0.9
    // becomes 0.9, above that limit.
    const std::vector<float> x = Sine(n, fraction * 0.5, 1.0);
    std::vector<float> y(n / 2);
    FFTResample(n, x.data(), n / 2, y.data(), 3);
    double peak = 0;
    // The peak skips 200 samples at each end, so only the middle of the output is judged.
    for (int i = 200; i < n / 2 - 200; ++i) peak = std::max(peak, std::fabs(double(y[size_t(i)])));
    EXPECT_GE(peak, low) << fraction;
    EXPECT_LE(peak, high) << fraction;
  }
}

TEST(ResampleTest, NearestAndLinear) {
  const float x[] = {0, 1, 2, 3};
  float y2[2], y8[8];
  // Four inputs to two outputs steps by 2, so the picks are x[0] and x[2].
  ResampleNearest(4, x, 2, y2);
  EXPECT_EQ(y2[0], 0.f);
  EXPECT_EQ(y2[1], 2.f);
  ResampleLinear(4, x, 8, y8);
  const float expected[] = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3};  // the last reads past the end: clamped
  for (int i = 0; i < 8; ++i) EXPECT_EQ(y8[i], expected[i]) << i;
}

// Far into a long input the float position plus a half is not a float: the
// index is the position's integer part, not the next sample.
TEST(ResampleTest, NearestKeepsItsIndexBeyondFloatPrecision) {
  const int n = (1 << 24) + 2;  // two outputs: the second at position 2^23 + 1
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(i % 1000);
  float y[2];
  ResampleNearest(n, x.data(), 2, y);
  EXPECT_EQ(y[1], float(((1 << 23) + 1) % 1000));
}

TEST(ResampleTest, InitSnapsNearUnityAndSizesTheBuffer) {
  Resampler r;
  // A ratio within this distance of 1 is stored as exactly 1.0. Init returns 0 on success and -1
  // for a ratio of zero.
  EXPECT_EQ(r.Init(1.000001), 0);
  EXPECT_EQ(r.ratio, 1.0);
  EXPECT_EQ(r.Init(2.0), 0);
  EXPECT_EQ(r.bufferSize, 33);
  EXPECT_EQ(r.Init(0.0), -1);
}

// Fed in whole hops, the stream equals the whole-array resampler of the input
// preceded by 16 zeros, sample for sample.
TEST(ResampleTest, StreamingEqualsWholeArray) {
  struct Case {
    double ratio;
    int perCall, calls, flags;
  };
  std::vector<Case> cases = {{1.5, 40, 30, 3}, {1.0, 64, 20, 3}, {0.5, 48, 25, 0}, {2.0, 16, 60, 3}, {0.75, 32, 30, 3}};
  // Every ratio the stream takes (8 x ratio whole), with both windows; an
  // inexact 1 / ratio puts outputs right on a block's far edge.
  for (int eighths = 1; eighths <= 24; ++eighths)
    for (int flags : {0, 3})
      for (int perCall : {8, 24, 64}) cases.push_back({eighths / 8.0, perCall, 1200 / perCall, flags});
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", " << c.perCall << " per call, flags " << c.flags);
    const int total = c.perCall * c.calls;
    std::vector<float> input(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) input[size_t(i)] = 0.6f * std::sin(0.05f * float(i)) + noise(rng);

    Resampler r;
    r.flags = c.flags;
    ASSERT_EQ(r.Init(c.ratio), 0);
    // For example, ratio 1.5 with 40 per call gives 60 outputs. Every generated perCall is a
    // multiple of 8, so eighths times perCall is whole.
    const int outPerCall = int(c.ratio * c.perCall);
    std::vector<float> streamed;
    std::vector<float> out(static_cast<size_t>(outPerCall));
    for (int k = 0; k < c.calls; ++k) {
      ASSERT_EQ(r.Process(c.perCall, input.data() + k * c.perCall, outPerCall, out.data()), outPerCall);
      streamed.insert(streamed.end(), out.begin(), out.end());
    }

    std::vector<float> padded(16, 0.f);
    padded.insert(padded.end(), input.begin(), input.end());
    // The whole array is longer than the stream by ratio × 16 samples, and only the stream's
    // length is compared, with exact equality.
    const int nOut = int(c.ratio * double(padded.size()));
    std::vector<float> whole(static_cast<size_t>(nOut));
    FFTResample(int(padded.size()), padded.data(), nOut, whole.data(), c.flags);
    size_t same = 0;
    while (same < streamed.size() && streamed[same] == whole[same]) ++same;
    EXPECT_EQ(same, streamed.size()) << "first difference: " << streamed[std::min(same, streamed.size() - 1)]
                                     << " streamed, " << whole[std::min(same, streamed.size() - 1)] << " whole";

    // At ratio 1, the stream is the input delayed by the 16 leading zeros.
    if (c.ratio == 1.0) {
      for (size_t i = 16; i < streamed.size(); ++i) ASSERT_NEAR(streamed[i], input[i - 16], 1e-5) << i;
    }
  }
}

TEST(ResampleTest, StreamRefusesPiecesThatAreNotWholeHops) {
  Resampler r;
  ASSERT_EQ(r.Init(1.5), 0);
  std::vector<float> in(40, 0.5f), out(60, 9.f);
  // 1.5 × 36 = 54 is whole, yet this call is still refused with -1, and out[0] reads 0 after the
  // refusal. Next, 40 inputs with 59 outputs is refused, while 60 outputs is accepted.
  EXPECT_EQ(r.Process(36, in.data(), 54, out.data()), -1);
  EXPECT_EQ(out[0], 0.f);
  EXPECT_EQ(r.Process(40, in.data(), 59, out.data()), -1);
  EXPECT_EQ(r.Process(40, in.data(), 60, out.data()), 60);
}

}  // namespace
