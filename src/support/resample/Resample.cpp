#include "support/resample/Resample.h"

#include "support/log/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// 16-point twiddle table shared by both resamplers, made on first use.
const double* Twiddles16() {
  static const double* table = MakeTwiddleTable(1, 16);
  return table;
}

// Both windows sum to 1/16 over a hop of 8, cancelling the 16 of the sum.
constexpr double kSmooth[16] = {0, 1, 3, 6, 10, 13, 15, 16, 16, 15, 13, 10, 6, 3, 1, 0};
constexpr double kTriangle[16] = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0};

// Windows and transforms one block in place; gives the spectrum.
const double* BlockSpectrum(double (&block)[16], double (&work)[16], int flags) {
  const bool smooth = (flags & RESAMPLE_SMOOTH_WINDOW) != 0;
  for (int i = 0; i < 16; ++i) block[i] *= smooth ? kSmooth[i] / 256.0 : kTriangle[i] / 128.0;
  return RealFFT(1, block, work, Twiddles16(), 16);
}

// Evaluates one block's Fourier series at outputs j = first, first + 1, ...
// while their position t = j R - p lies in the block, handing (j, value) to
// add. The same arithmetic serves the whole-array and the streaming form, so
// that the two agree bit for bit.
template <typename Add>
void EvaluateBlock(const double* X, double R, int64_t p, int64_t first, int64_t limit, Add add) {
  const int M = std::min(int(8.0 / R), 7);
  const bool nyquist = R <= 1.0;
  const double stepRe = std::cos(kTwoPi * R / 16.0);
  const double stepIm = -std::sin(kTwoPi * R / 16.0);
  int64_t j = first;
  double t = double(j) * R - double(p);
  if (!(t < 16.0) || j >= limit) return;
  const double phi = kTwoPi * t / 16.0;
  double z1Re = std::cos(phi), z1Im = -std::sin(phi);  // e^(-i phi)
  while (t < 16.0 && j < limit) {
    double v = X[0];
    double zRe = 1.0, zIm = 0.0;
    for (int k = 1; k <= M; ++k) {
      const double re = zRe * z1Re - zIm * z1Im;
      zIm = zRe * z1Im + zIm * z1Re;
      zRe = re;
      v += 2.0 * (zRe * X[2 * k] - zIm * X[2 * k + 1]);
    }
    if (nyquist) {
      // cos(8 phi) by going on rotating from e^(-i M phi), M = 7 here.
      const double re = zRe * z1Re - zIm * z1Im;
      v += re * X[1];
    }
    add(j, v);
    ++j;
    t += R;
    const double re = z1Re * stepRe - z1Im * stepIm;
    z1Im = z1Re * stepIm + z1Im * stepRe;
    z1Re = re;
  }
}

// The first output at or after block start p.
int64_t FirstOutput(int64_t p, double R) {
  int64_t j = p < 0 ? 0 : int64_t(double(p) / R);
  while (double(j) * R - double(p) < 0) ++j;
  return j;
}

}  // namespace

double* MakeTwiddleTable(int a, int n) {
  double* table = new (std::nothrow) double[size_t(2 * n)];
  if (!table) return nullptr;
  const double theta = kTwoPi * a / n;
  double angle = 0.0;
  for (int k = 0; k < n; ++k) {
    table[2 * k] = std::cos(angle);
    table[2 * k + 1] = std::sin(angle);
    angle += theta;
  }
  return table;
}

double* RealFFT(int sign, double* data, double* work, const double* twiddles, int n) {
  int logN = 0;
  while ((1 << logN) < n) ++logN;
  for (int i = 0; i < n; ++i) {
    int j = 0;
    for (int b = 0; b < logN; ++b)
      if (i & (1 << b)) j |= 1 << (logN - 1 - b);
    if (i < j) std::swap(data[i], data[j]);
  }
  for (int g = 0; g < n; g += 4) {
    const double u0 = data[g], u1 = data[g + 1], u2 = data[g + 2], u3 = data[g + 3];
    data[g] = u0 + u1 + u2 + u3;
    data[g + 1] = u0 + u1 - u2 - u3;
    data[g + 2] = u0 - u1;
    data[g + 3] = u2 - u3;
  }
  double* in = data;
  double* out = work;
  for (int L = 4; L <= n / 2; L *= 2) {
    for (int s = 0; s < n; s += 2 * L) {
      out[s] = in[s] + in[s + L];
      out[s + 1] = in[s] - in[s + L];
      out[s + L] = in[s + 1];
      out[s + L + 1] = in[s + L + 1];
    }
    for (int q = 2; q <= L - 2; q += 2) {
      const int tw = (q / 2) * (n / (2 * L));
      const double kc = twiddles[2 * tw], ks = twiddles[2 * tw + 1];
      for (int s = 0; s < n; s += 2 * L) {
        const double p = in[s + L + q], r = in[s + L + q + 1];
        const double tRe = p * kc - r * ks;
        const double tIm = r * kc + p * ks;
        out[s + q] = in[s + q] + tRe;
        out[s + q + 1] = tIm + in[s + q + 1];
        out[s + 2 * L - q] = in[s + q] - tRe;
        out[s + 2 * L - q + 1] = tIm - in[s + q + 1];
      }
    }
    std::swap(in, out);
  }
  if (sign < 0)
    for (int i = 3; i < n; i += 2) in[i] = -in[i];
  return in;
}

void FFTResample(int nIn, const float* in, int nOut, float* out, int flags) {
  if (nOut <= 0) return;
  std::fill(out, out + nOut, 0.0f);
  if (nIn <= 0) return;
  const double R = double(nIn) / double(nOut);
  for (int64_t p = -8; p < nIn; p += 8) {
    double block[16], work[16];
    for (int i = 0; i < 16; ++i) {
      const int64_t at = p + i;
      block[i] = at >= 0 && at < nIn ? double(in[at]) : 0.0;
    }
    const double* X = BlockSpectrum(block, work, flags);
    EvaluateBlock(X, R, p, FirstOutput(p, R), nOut,
                  [out](int64_t j, double v) { out[j] += float(v); });
  }
}

void ResampleNearest(int nIn, const float* in, int nOut, float* out) {
  if (nIn <= 0 || nOut <= 0) return;
  const double R = double(nIn) / double(nOut);
  for (int i = 0; i < nOut; ++i) {
    // The position is rounded to float, the half added in double: from 2^23
    // on a float sum would round ties to even and pick the next sample.
    int k = int(double(float(i * R)) + 0.5);
    out[i] = in[std::min(k, nIn - 1)];
  }
}

void ResampleLinear(int nIn, const float* in, int nOut, float* out) {
  if (nIn <= 0 || nOut <= 0) return;
  const double R = double(nIn) / double(nOut);
  for (int i = 0; i < nOut; ++i) {
    const double x = i * R;
    const int k = std::min(int(x), nIn - 1);
    const double f = x - k;
    const double a = in[k];
    const double b = in[std::min(k + 1, nIn - 1)];
    out[i] = float((1.0 - f) * a + f * b);
  }
}

// ---- Resampler --------------------------------------------------------------

Resampler::~Resampler() { delete[] buffer; }

int Resampler::Init(double r) {
  if (!(r > 0.0)) return -1;
  if ((r - 1.0) * (r - 1.0) < 1e-10) r = 1.0;
  ratio = r;
  const int need = int(16.0 * ratio) + 1;
  if (bufferSize < need) {
    float* grown = new (std::nothrow) float[size_t(need)];
    if (!grown) return -1;
    delete[] buffer;
    buffer = grown;
    bufferSize = need;
  }
  Reset();
  return 0;
}

void Resampler::Reset() {
  std::fill(ring, ring + 16, 0.0f);
  if (buffer) std::fill(buffer, buffer + bufferSize, 0.0f);
  ringPos = 0;  // the stream starts with 16 zeros
  consumed_ = 0;
  delivered_ = 0;
  pending_ = 0;
}

int Resampler::Process(int nIn, const float* in, int nOut, float* out) {
  if (nOut > 0) std::fill(out, out + nOut, 0.0f);
  const double wanted = ratio * nIn;
  if (!buffer || nIn < 0 || nIn % 8 != 0 || wanted != double(nOut) || 8.0 * ratio != std::floor(8.0 * ratio))
    return -1;
  const double R = 1.0 / ratio;
  // Z-coordinates: the stream is 16 zeros followed by the inputs; the ring
  // holds z[known - (16 - ringPos) ... known - 1].
  const int64_t known = consumed_ + 16;
  const int held = 16 - ringPos;

  // Pending partial sums go to their outputs; those beyond this call's outputs
  // move to the front of the buffer, which then collects the overflow.
  const int toOut = std::min(pending_, nOut);
  std::memcpy(out, buffer, size_t(toOut) * sizeof(float));
  std::memmove(buffer, buffer + toOut, size_t(pending_ - toOut) * sizeof(float));
  std::fill(buffer + (pending_ - toOut), buffer + bufferSize, 0.0f);
  int pending = pending_ - toOut;

  auto sampleAt = [&](int64_t z) -> double {
    if (z >= known) return double(in[z - known]);
    return double(ring[ringPos + (z - (known - held))]);
  };
  const int64_t D = delivered_;
  auto add = [&](int64_t j, double v) {
    const int64_t i = j - D;
    if (i < nOut) {
      out[i] += float(v);
    } else if (i - nOut < bufferSize) {
      buffer[i - nOut] += float(v);
      pending = std::max(pending, int(i - nOut) + 1);
    }
  };

  // Blocks whose 16 samples are all known now: starts from the first not yet
  // done (known - held, always on the hop grid) up to the new end - 16.
  const int64_t newKnown = known + nIn;
  int64_t p = known - held;
  for (; p + 16 <= newKnown; p += 8) {
    double block[16], work[16];
    for (int i = 0; i < 16; ++i) block[i] = sampleAt(p + i);
    const double* X = BlockSpectrum(block, work, flags);
    EvaluateBlock(X, R, p, FirstOutput(p, R), INT64_MAX, add);
  }

  // The unconsumed tail (fewer than 16 samples) becomes the ring.
  float tail[16];
  const int keep = int(newKnown - p);
  for (int i = 0; i < keep; ++i) tail[i] = float(sampleAt(p + i));
  ringPos = 16 - keep;
  std::memcpy(ring + ringPos, tail, size_t(keep) * sizeof(float));
  consumed_ += nIn;
  delivered_ += nOut;
  pending_ = pending;
  return nOut;
}

void Resampler::DumpRing(const char* label) const {
  if (label) LogPrintf("%s", label);
  for (int i = 0; i < 16; ++i) {
    if (i == ringPos) LogPrintf(" ix");
    LogPrintf(" %g", double(ring[i]));
  }
  LogPrintf("\n");
}

void Resampler::DumpBuffer(const char* label) const {
  if (label) LogPrintf("%s", label);
  for (int i = 0; i < bufferSize; ++i) LogPrintf(" %g", double(buffer[i]));
  LogPrintf("\n");
}
