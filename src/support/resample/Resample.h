#pragma once
// Changing the number of samples of a float signal. FFTResample cuts the input
// into windowed blocks of 16 samples with a hop of 8, transforms each with a
// 16-point real FFT and evaluates each block's band-limited Fourier series at
// the output positions inside it (overlap-add). Resampler does the same on a
// stream. The shared twiddle tables are made on first use; one thread at a
// time resamples.

// Window flags: bit 1 selects the smooth window, else the triangular one.
#include <cstdint>

constexpr int RESAMPLE_SMOOTH_WINDOW = 0x2;

// A new table of n (cos, sin) pairs of 2 pi a k / n, k = 0 ... n - 1, the
// angle accumulated by repeated addition. The caller frees it with delete[].
double* MakeTwiddleTable(int a, int n);

// Radix-2 FFT of n real values (n a power of two, >= 4) in data; work holds n
// doubles. Gives whichever buffer holds the spectrum in packed half-complex
// order (X0, X(n/2), re X1, im X1, ...), exponent sign + for sign >= 1.
double* RealFFT(int sign, double* data, double* work, const double* twiddles, int n);

// Maps nIn samples onto nOut samples; bins above the new Nyquist frequency
// are left out when shrinking.
void FFTResample(int nIn, const float* in, int nOut, float* out, int flags);

// Nearest sample and linear interpolation. Indices past the input's end read
// its last sample.
void ResampleNearest(int nIn, const float* in, int nOut, float* out);
void ResampleLinear(int nIn, const float* in, int nOut, float* out);

// The FFT resampler on a stream fed in pieces. Fed in whole hops (every call
// passes a multiple of 8 input samples and asks for exactly ratio x nIn
// outputs, so 8 x ratio must be whole), the outputs joined equal FFTResample of
// the whole input preceded by 16 zero samples: the stream lags by 16 inputs.
// One thread; Init allocates, Process never does.
class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Sets the ratio (output samples per input sample; within 1e-5 of 1 it
  // becomes exactly 1), sizes the buffer and restarts the stream. Gives 0, or
  // -1 when memory ran out or the ratio is not positive.
  int Init(double ratio);
  // Restarts the stream, keeping the ratio and the buffer.
  void Reset();
  // Takes nIn samples and writes nOut outputs. Gives nOut; a call that is not
  // a whole hop (see above) is refused: it writes zeros, changes nothing and
  // gives -1.
  int Process(int nIn, const float* in, int nOut, float* out);
  // Debug lines through LogPrintf.
  void DumpRing(const char* label) const;
  void DumpBuffer(const char* label) const;

  int flags = 0;  // bit 1: smooth window; set by the owner
  float ring[16] = {};  // unconsumed inputs in ring[ringPos ... 15]
  float* buffer = nullptr;  // partial sums of the outputs after the last delivered one
  int bufferSize = 0;
  int ringPos = 0;
  double ratio = 1.0;

 private:
  int64_t consumed_ = 0;   // inputs taken so far
  int64_t delivered_ = 0;  // outputs delivered so far
  // Leading entries of buffer holding sums for outputs not yet delivered.
  // Counted as they are touched: when 1 / ratio is inexact, an output on a
  // block's far edge may or may not fall inside it, and the count must follow
  // the very comparison FFTResample makes.
  int pending_ = 0;
};
