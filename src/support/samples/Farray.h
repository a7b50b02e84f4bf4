#pragma once
// One channel of audio as float samples (full scale 1.0) with what a sampler
// needs: loop points, unity note, rate, rate factor, source bit depth, and the
// peak and attack energy measured at load. The samples live either in `data`
// or in the compact `packed` form, never both. Every byte of sample storage is
// counted in one process-wide counter (AddMemUse).
//
// No locks: one thread changes an array at a time; a caller sharing one keeps
// it unchanged while another thread reads it.

#include "support/samples/PackedArray.h"

#include <cstdint>

class Farray {
 public:
  // A new array; with allocate non-zero, `data` gets length uninitialised
  // floats (null when memory runs out twice, one second apart).
  Farray(int length, int sampleRate, int allocate);
  ~Farray();
  Farray(const Farray&) = delete;
  Farray& operator=(const Farray&) = delete;

  // Changes the process-wide counter by bytes rounded up to whole 32-bit
  // words, away from zero; giving back more than counted resets it to 0.
  static void AddMemUse(long bytes);
  // The counter, in 32-bit words.
  static uint64_t MemUseWords();

  // Puts the samples into `packed` at this depth with these flags (low byte:
  // PackedArray flags; 0x1000 with delta: key table). No-op for flags 0, for
  // an array already packed so, and for an empty one. False when memory ran
  // out; the array then keeps its samples as they were.
  bool Pack(int bits, int flags);
  // Drops the floats and takes this layout with fresh words to be filled (the
  // packed wave reader reads straight into them). False when memory ran out.
  bool AdoptPackedLayout(const PackedArray& layout);
  // Builds the key table of delta-coded packed samples.
  bool BuildRandomAccess();

  // Editing, on float samples (an array without them is left alone).
  void AddAt(const Farray& other, int offset);  // mixes other in; grows; clears the loop
  void Crop(int start, int count);
  void CutStart(float seconds);
  void KeepStart(float seconds);
  void TruncateWithFade(int count);
  void FadeOut(int count);
  void FadeOutSeconds(float seconds);
  void FadeInSeconds(float seconds);
  void Silence();

  // New arrays owned by the caller (null when memory ran out).
  Farray* Reversed() const;
  Farray* Resampled(int keepFloats, float newRateFactor) const;
  // Resamples in place; loop points scale with the length.
  void SetRateFactor(float newRateFactor);

  // True when the samples are held packed (words present) and not as floats.
  bool HoldsPackedOnly() const { return !data && packed.words; }

  int loopStart = 0;
  int loopEnd = -1;  // a loop exists only when loopEnd > loopStart
  int length;
  float rateFactor = 1.0f;
  float* data = nullptr;  // owned
  float peak = 0.0f;      // largest magnitude among the first 4,096 samples (loader)
  float energy = 0.0f;    // attack energy, sum of squares (loader)
  int8_t unityNote = -1;  // -1 = none
  PackedArray packed;
  int sampleRate;
  int sourceBits = 0;
  // The sample block (length, rateFactor, data) this array describes: always
  // its own; the wave writers read the length through it.
  const int* const block = &length;

 private:
  int64_t AccountedBytes() const;
  // Exchanges length, data and packed with another array.
  void SwapSamples(Farray& other);
  // The float samples: data, or a new decoded copy the caller frees (*owned
  // set). Null when there are none or memory ran out.
  float* FloatSamples(bool* owned) const;
};
