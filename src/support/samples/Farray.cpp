/*
 * Implements Farray's storage, accounting and edits. Every change to sample storage is bracketed
 * by AddMemUse(-AccountedBytes()) before and AddMemUse(+AccountedBytes()) after, so the
 * process-wide counter follows what each array holds. Edits that change the length build a
 * temporary Farray, which counts its own storage, then exchange storage with it through
 * SwapSamples; the temporary's destructor then gives back the old storage's count. Packed arrays
 * are decoded into a temporary float copy through FloatSamples whenever float samples are needed.
 */
#include "support/samples/Farray.h"

#include "support/log/Log.h"
#include "support/resample/Resample.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// Accounted sample memory of all arrays, in 32-bit words. Unsynchronised: the
// arrays are made and dropped on one thread.
uint64_t memUseWords = 0;

// Non-positive counts give null without calling malloc, so an empty array never holds a zero-size
// block.
float* AllocateFloats(int count) {
  if (count <= 0) return nullptr;
  return static_cast<float*>(std::malloc(size_t(count) * sizeof(float)));
}

// The integer part of a float, held to the int range (NaN gives 0).
int IntegerPart(float v) {
  // NaN is the only value unequal to itself. Values from the largest float below 2^31 upward, and
  // from -2^31 downward, are clamped because converting them to int would be undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return int(v);
}

}  // namespace

void Farray::AddMemUse(long bytes) {
  if (bytes == 0) return;
  // The magnitude is negated in unsigned arithmetic so that LONG_MIN does not overflow. Example:
  // -5 bytes gives magnitude 5 and w = 2, so rounding is away from zero in both directions.
  const uint64_t magnitude = bytes < 0 ? uint64_t(0) - uint64_t(bytes) : uint64_t(bytes);
  const uint64_t w = (magnitude + 3) / 4;
  if (bytes > 0) {
    memUseWords += w;
    return;
  }
  // The wrapped difference is computed before the check only so that the log can show it.
  const uint64_t wrapped = memUseWords - w;
  if (w > memUseWords) {
    ErrLog("Farray::AddMemUse underflow %ld %ld %ld %ld\n", long(magnitude), -long(w), bytes,
           long(wrapped));
    memUseWords = 0;
  } else {
    memUseWords = wrapped;
  }
}

uint64_t Farray::MemUseWords() { return memUseWords; }

Farray::Farray(int length_, int sampleRate_, int allocate)
    : length(length_ < 0 ? 0 : length_), sampleRate(sampleRate_) {
  if (allocate && length > 0) {
    data = AllocateFloats(length);
    if (!data) {
      ErrLog("Farray: Couldn't allocate memory. Used/4: %d\n", int(memUseWords));
      std::this_thread::sleep_for(std::chrono::seconds(1));
      data = AllocateFloats(length);
      if (!data) ErrLog("Farray: Really!! Couldn't allocate memory\n");
    }
  }
  // AccountedBytes is 0 when allocation failed, so a failed array adds nothing to the counter.
  AddMemUse(long(AccountedBytes()));
}

Farray::~Farray() {
  // Subtracted before free because AccountedBytes reads data to decide what is counted.
  AddMemUse(-long(AccountedBytes()));
  std::free(data);
  data = nullptr;
  packed.Clear();
}

int64_t Farray::AccountedBytes() const {
  int64_t bytes = data ? int64_t(4) * length : 0;
  if (packed.words) bytes += packed.TotalBytes();
  return bytes;
}

void Farray::SwapSamples(Farray& other) {
  std::swap(length, other.length);
  std::swap(data, other.data);
  PackedArray::Swap(packed, other.packed);
}

float* Farray::FloatSamples(bool* owned) const {
  *owned = false;
  if (data) return data;
  if (!packed.words || length <= 0) return nullptr;
  float* tmp = AllocateFloats(length);
  if (!tmp) return nullptr;
  packed.Unpack(tmp, 0, length, nullptr);
  *owned = true;
  return tmp;
}

bool Farray::Pack(int bits, int flags) {
  const int low = flags & 0xFF;
  if (low == 0) return true;
  // An existing packing at the same or fewer bits with the same low flags is kept as good enough.
  if (packed.words && packed.bits <= bits && packed.flags == low) return true;
  if (!packed.words && !data) return true;
  if (length <= 0) return true;

  bool owned = false;
  float* samples = FloatSamples(&owned);
  if (!samples) return false;
  PackedArray fresh;
  // Built aside first: when memory runs out the array keeps its samples.
  const bool ok = fresh.Build(samples, length, bits, flags);
  if (owned) std::free(samples);
  if (!ok) return false;

  // After the swap, fresh holds the old packed words and releases them when it goes out of scope.
  AddMemUse(-long(AccountedBytes()));
  PackedArray::Swap(packed, fresh);
  std::free(data);
  data = nullptr;
  AddMemUse(long(AccountedBytes()));
  return true;
}

bool Farray::AdoptPackedLayout(const PackedArray& layout) {
  AddMemUse(-long(AccountedBytes()));
  std::free(data);
  data = nullptr;
  const bool ok = packed.CopyLayout(layout);
  AddMemUse(long(AccountedBytes()));
  return ok;
}

bool Farray::BuildRandomAccess() {
  AddMemUse(-long(AccountedBytes()));
  bool ok = true;
  if (!data && packed.words) ok = packed.BuildKeyTable();
  AddMemUse(long(AccountedBytes()));
  return ok;
}

void Farray::AddAt(const Farray& other, int offset) {
  if (!data || !other.data) return;
  const int64_t needed = int64_t(offset) + other.length;
  if (needed > length) {
    // The temporary is zeroed, then this array is mixed in at 0 and other at offset, and the
    // result is swapped in. Example: length 10, other 5 samples at offset 8 gives 13 samples.
    Farray grown(int(needed), sampleRate, 1);
    if (!grown.data) return;
    std::fill(grown.data, grown.data + grown.length, 0.0f);
    grown.AddAt(*this, 0);
    grown.AddAt(other, offset);
    SwapSamples(grown);
  } else {
    // A negative offset skips other's first -offset samples. Example: offset -3 starts the mix at
    // other[3] into data[0].
    for (int i = std::max(0, -offset); i < other.length; ++i) data[offset + i] += other.data[i];
  }
  loopStart = 0;
  loopEnd = -1;
}

void Farray::Crop(int start, int count) {
  const int end = int(std::clamp<int64_t>(int64_t(start) + count, INT_MIN, length));
  const int s = std::max(start, 0);
  const int n = end - s;
  // Only a real shrink copies; a crop covering everything or nothing leaves the samples as they
  // are.
  if (data && n >= 1 && n < length) {
    Farray kept(n, sampleRate, 1);
    if (!kept.data) return;
    std::memcpy(kept.data, data + s, size_t(n) * sizeof(float));
    SwapSamples(kept);
  }
  // A crop that cuts into the loop clears it; otherwise the loop shifts with the start. Example:
  // start 100, end 400 and loop 150..300 give 50..200.
  if (s > loopStart || loopEnd > end) {
    loopStart = 0;
    loopEnd = -1;
  } else if (loopStart < loopEnd) {
    loopStart -= s;
    loopEnd -= s;
  }
}

void Farray::CutStart(float seconds) {
  const int s = IntegerPart(float(sampleRate) * seconds);
  Crop(s, int(std::max<int64_t>(int64_t(length) - s, INT_MIN)));
}

void Farray::KeepStart(float seconds) { Crop(0, IntegerPart(float(sampleRate) * seconds)); }

void Farray::TruncateWithFade(int count) {
  if (count < 1) return;
  if (length > count) Crop(0, count);
  if (!data) return;
  const double step = 1.0 / count;
  double g = 1.0;
  // The gain falls by 1/count per sample. Example: count 4 gives 1, 0.75, 0.5, 0.25.
  for (int i = 0; i < length; ++i) {
    data[i] *= float(g);
    g -= step;
  }
}

void Farray::FadeOut(int count) {
  if (!data) return;
  const int n = std::min(count, length);
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) data[length - n + i] *= float(1.0 - double(i) / n);
}

void Farray::FadeOutSeconds(float seconds) {
  if (!data) return;
  const int n = IntegerPart(float(sampleRate) * seconds);
  if (n <= 0) return;
  // When n exceeds the length the ramp starts at sample 0 with gain 1 and never reaches the low
  // end.
  const int from = std::max(length - n, 0);
  for (int i = from; i < length; ++i) data[i] *= float(1.0 - double(i - from) / n);
}

void Farray::FadeInSeconds(float seconds) {
  if (!data) return;
  const int n = IntegerPart(float(sampleRate) * seconds);
  if (n <= 0) return;
  const int m = std::min(n, length);
  // The gain is (i + 1)/n, so the first sample is not silenced; a ramp longer than the array stops
  // short of 1.
  for (int i = 0; i < m; ++i) data[i] *= float(double(i + 1) / n);
}

void Farray::Silence() {
  if (data) std::fill(data, data + length, 0.0f);
}

Farray* Farray::Reversed() const {
  Farray* r = new (std::nothrow) Farray(length, sampleRate, 1);
  if (!r) return nullptr;
  if (length > 0 && !r->data) {
    delete r;
    return nullptr;
  }
  float block[256];
  UnpackCursor cursor;
  for (int at = 0; at < length; at += 256) {
    const int n = std::min(256, length - at);
    const float* src;
    if (data) {
      src = data + at;
    } else if (packed.words) {
      // The cursor carries the decoding position from one 256-sample block to the next.
      packed.Unpack(block, at, n, &cursor);
      src = block;
    } else {
      std::fill(block, block + n, 0.0f);
      src = block;
    }
    for (int i = 0; i < n; ++i) r->data[length - 1 - (at + i)] = src[i];
  }
  return r;
}

Farray* Farray::Resampled(int keepFloats, float newRateFactor) const {
  if (!(newRateFactor > 0.0f)) return nullptr;
  // Example: 1,000 samples at rate factor 1 resampled to factor 2 give 500.
  const int newLength = std::max(0, IntegerPart(float(length) * rateFactor / newRateFactor));
  Farray* r = new (std::nothrow) Farray(newLength, 44100, 1);
  if (!r) return nullptr;
  if (newLength > 0 && !r->data) {
    delete r;
    return nullptr;
  }
  bool owned = false;
  const float* src = FloatSamples(&owned);
  if (newLength > 0) {
    if (src)
      FFTResample(length, src, newLength, r->data, 3);
    else
      std::fill(r->data, r->data + newLength, 0.0f);
  }
  r->rateFactor = newRateFactor;
  if (data) return r;
  if (owned) std::free(const_cast<float*>(src));
  if (!keepFloats && packed.words)
    r->Pack(packed.bits, packed.flags | (packed.keyTable ? PACK_RANDOM_ACCESS : 0));
  return r;
}

void Farray::SetRateFactor(float newRateFactor) {
  if (newRateFactor == rateFactor) return;
  Farray* r = Resampled(0, newRateFactor);
  if (!r) return;
  if (loopEnd > loopStart && length > 0) {
    // The loop points scale by the length ratio, rounded. Example: loop 100..200 with 1,000
    // samples shrunk to 500 becomes 50..100.
    loopStart = int(double(loopStart) * r->length / length + 0.5);
    loopEnd = int(double(loopEnd) * r->length / length + 0.5);
    loopEnd = std::min(loopEnd, r->length);
  }
  // Set separately because SwapSamples exchanges only length, data and packed.
  rateFactor = newRateFactor;
  SwapSamples(*r);
  delete r;
}
