#pragma once
// One channel of samples as 32-bit words: raw PCM of 8, 16 or 24 bits, or a
// bit-packed form cut into segments, each with the narrowest code width its
// samples need, storing each sample (plain) or its difference from the one
// before (delta, "diff"). Delta data get a key table, a plain packed array of
// the value of every 64th sample, so decoding can start anywhere.
//
// The words are exactly those of the "qfpw" wave file's data chunk. Layout:
// codes most significant bit first from bit 31 of a segment's first word; a
// segment other than the last covers a multiple of 32 samples and ends on a
// word boundary; at least one zero word follows the last code.
//
// One thread at a time per array. The decoders allocate nothing.

#include <cstdint>
#include <vector>

// One segment record; in files three little-endian u32, 12 bytes.
struct Delim {
  int32_t end;        // one past the segment's last sample
  int32_t firstWord;  // index in words of the segment's first word
  int32_t bits;       // code width, 1 ... bits + 1
};

// Decoding position carried between calls; starts all zero.
struct UnpackCursor {
  int next = 0;          // sample the next sequential call decodes
  int last = 0;          // integer value of sample next - 1
  float previous = 0.f;  // decoded value of sample next - 2
};

// Flag bits: stored flags (low byte) and the random-access request.
constexpr int PACK_PACKED = 0x0001;
constexpr int PACK_DELTA = 0x0002;
constexpr int PACK_RANDOM_ACCESS = 0x1000;  // with PACK_DELTA: build the key table; never stored

class PackedArray {
 public:
  PackedArray() = default;
  ~PackedArray();
  PackedArray(const PackedArray&) = delete;
  PackedArray& operator=(const PackedArray&) = delete;

  // The integer code of x at a depth: h = 2^(bits-1), y = h * x in single
  // precision, ties rounded away from zero, clamped to -h ... h - 1.
  static int Quantize(float x, int bits);

  // Building; samples lie in -1.0 ... +1.0, n >= 1, bits 1 ... 24. False
  // for another depth, or when memory or the size ran out (the array is then
  // left cleared).
  bool Build(const float* samples, int n, int bits, int flags);            // Setup + PackData
  bool Setup(const float* samples, int n, int bits, int flags);            // clear, store, measure
  bool PackData(const float* samples, int n);                              // raw or segments (min 2048)
  bool MeasureAndPack(const float* samples, int n, int minLength);
  void MeasureWidths(const float* samples, int n);
  bool PackSegments(const float* samples, int n, int minLength);
  bool PackRaw(const float* samples, int n);
  // Gives both arrays' width tables the larger entry of the two, so that two
  // channels share one segment table. Between Setup and PackData.
  static void MergeWidthBounds(PackedArray& a, PackedArray& b);
  // The same, only when a is in packed form.
  static void MergeWidthBoundsIfPacked(PackedArray& a, PackedArray& b);
  bool BuildKeyTable();
  // Running sums after samples 63, 127, ... of delta data into keys[0 ... count-1].
  void ComputeKeys(int* keys, int count) const;

  // Decoding: out receives count floats, out[0] being sample start; start >= 0
  // and start + count <= the sample count. A request outside the stored words
  // gives zeros instead of reading past them.
  void Unpack(float* out, int start, int count, UnpackCursor* cursor) const;
  void UnpackRaw(float* out, int start, int count) const;
  void UnpackSequential(float* out, int start, int count, UnpackCursor* cursor) const;
  void UnpackRandomAccess(float* out, int start, int count, UnpackCursor* cursor) const;

  // Sizes.
  int IntsNeeded(int index) const;        // words holding samples 0 ... index
  int IntsNeededPacked(int index) const;
  int SamplesInWords(int words) const;    // samples whose codes lie wholly in that many words
  int SamplesInPackedWords(int words) const;
  int64_t TotalBytes() const;             // byteSize plus the key tables' sizes
  int SampleCount() const;                // last segment's end, or samples in raw storage

  // Housekeeping.
  void Clear();  // frees words, segments, key table; keeps byteSize, bits, flags
  static void Swap(PackedArray& a, PackedArray& b);
  // Takes another array's layout with fresh zeroed words of its own (byteSize /
  // 4 + 1); the key table is not copied. False when memory ran out.
  bool CopyLayout(const PackedArray& from);
  bool ResizeSegments(int n);
  // True when bits, flags and the segment table describe `samples` samples in
  // `words` words exactly as the packer lays them out (for layouts read from
  // files, before any word is decoded).
  bool IsValidLayout(int samples, int words) const;
  bool IsPacked() const { return (flags & PACK_PACKED) != 0; }
  bool IsDelta() const { return (flags & PACK_DELTA) != 0; }

  // Lets the decoders see `count` words of an outside buffer as words
  // firstIndex ... firstIndex + count - 1 (the wave reader's block decoder).
  // The buffer stays the caller's; DetachWords() undoes it.
  void AttachWords(const uint32_t* buffer, int firstIndex, int count);
  void DetachWords();

  uint32_t* words = nullptr;
  int byteSize = 0;
  int nrDelims = 0;
  int16_t bits = 0;
  int16_t flags = 0;
  Delim* delims = nullptr;
  PackedArray* keyTable = nullptr;

  // Between measuring and packing: W[w] = last index of a sample that needs
  // exactly width w + 1 (0 = none, index 0 recorded as 1).
  std::vector<int> widths;

 private:
  // The words the decoders read: either words (from index 0) or an attached
  // buffer standing for words wordBase_ ... wordBase_ + wordCount_ - 1.
  const uint32_t* View() const { return attached_ ? attached_ : words; }
  // Replaces words with count zeroed words; false (and no words) when the
  // allocation fails.
  bool AllocateWords(int count);
  bool WordsCover(int start, int count) const;
  int SegmentOf(int sample) const;
  // Decodes count codes from sample start; with delta they are summed onto
  // *running. out may be null (skipping).
  void DecodeCodes(float* out, int start, int count, bool delta, int* running) const;

  const uint32_t* attached_ = nullptr;
  int wordBase_ = 0;
  int wordCount_ = 0;  // words readable in the view
};
