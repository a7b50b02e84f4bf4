/*
 * Converts float samples into the word layout described in the header, and back again. Build calls
 * Setup, which clears, checks the depth and fills widths with how far each code width is needed.
 * PackData then either writes byte containers (PackRaw) or turns that table into segment ends and
 * writes bit codes (PackSegments). For delta data with random access, PackSegments also packs the
 * value of every 64th sample into keyTable. The decoders read only through View(), which is either
 * the owned words or an attached buffer offset by wordBase_. Each decoder first asks WordsCover
 * whether the needed words lie in the view and writes zeros if they do not; delta decoding carries
 * a running integer sum between calls in an UnpackCursor.
 */
#include "support/samples/PackedArray.h"

#include "support/log/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Largest byte size we build: the words array must stay addressable with int.
constexpr int64_t kMaxBytes = int64_t(INT_MAX) - 64;

// Depths 1 to 8 take 1 byte, 9 to 16 take 2 and 17 to 24 take 3; for example, 12 bits gives 19 / 8
// = 2.
int RawContainerBytes(int bits) { return (bits + 7) / 8; }

// 32 * floor(v / 32) + 32: the smallest multiple of 32 above v.
int RoundUp32(int v) { return int((int64_t(v) / 32) * 32 + 32); }

// t(k) of the width measure, in single precision like the sample energy.
float Threshold(int k, int bits) {
  // t(k) is the square of the largest positive value that fits in a code of bits - k bits, which
  // is (2^(bits-k-1) - 1) / 2^(bits-1). For bits = 16 and k = 1, values up to 16383 / 32768 fit in
  // 15 bits; t(0) = 1 lets full width take everything.
  if (k == 0) return 1.0f;
  float d = std::ldexp(1.0f, -k) - std::ldexp(1.0f, 1 - bits);
  return d * d;
}

// Raw packing's own rounding: +1.0 stores the largest code, no clamping.
int QuantizeRaw(float x, int bits) {
  const int h = 1 << (bits - 1);
  const float y = float(h) * x;
  if (x > 0) {
    // Adding 0.49999 rounds a positive exact half down: y = 2.5 gives trunc(2.99999) = 2, where
    // Quantize gives 3.
    double q = std::trunc(double(y) + 0.49999);
    if (q >= double(INT_MAX)) q = double(INT_MAX);  // outside -1 ... 1: the caller's fault, kept defined
    int qi = int(q);
    // Only a product of exactly h, which is x = +1.0, is pulled down to h - 1.
    return qi == h ? h - 1 : qi;
  }
  double q = std::trunc(double(y) - 0.5);
  // !(q > INT_MIN) holds both for q at or below INT_MIN and for NaN; q == q tells the two apart,
  // and NaN becomes 0.
  if (!(q > double(INT_MIN))) q = (q == q) ? double(INT_MIN) : 0.0;
  return int(q);
}

// Bytes are little-endian within each word: byte index 6 is bits 16 to 23 of words[1].
void SetByte(uint32_t* words, int64_t index, uint8_t value) {
  const int shift = int(index & 3) * 8;
  uint32_t& w = words[index >> 2];
  w = (w & ~(0xFFu << shift)) | (uint32_t(value) << shift);
}

uint8_t GetByte(const uint32_t* words, int64_t index) {
  return uint8_t(words[index >> 2] >> (int(index & 3) * 8));
}

// Sign-extends the low b bits of code (1 <= b <= 32).
int32_t SignExtend(uint32_t code, int b) {
  // Shifts bit b - 1 up to bit 31, and the arithmetic shift back copies it down; b = 3 with code
  // 0b110 gives -2.
  return int32_t(code << (32 - b)) >> (32 - b);
}

}  // namespace

PackedArray::~PackedArray() { Clear(); }

// With bits = 8 (h = 128), x = 1.0 gives 128, which is clamped to 127; x = -1.0 gives
// trunc(-128.5) = -128.
int PackedArray::Quantize(float x, int bits) {
  const int h = 1 << (bits - 1);
  const float y = float(h) * x;
  if (x > 0) {
    // The addition is done in double so that y + 0.5 is exact and is not rounded again in float.
    const double q = std::trunc(double(y) + 0.5);
    return q >= double(h) ? h - 1 : int(q);
  }
  // This branch also takes zero, negative zero and NaN, since x > 0 is false for all of them.
  const double q = std::trunc(double(y) - 0.5);
  if (q < double(-h)) return -h;
  return q == q ? int(q) : 0;  // NaN counts as silence
}

// Only owned memory is freed: an attached buffer is just forgotten. Deleting keyTable runs its
// destructor, which clears it again.
void PackedArray::Clear() {
  std::free(words);
  words = nullptr;
  std::free(delims);
  delims = nullptr;
  nrDelims = 0;
  if (keyTable) {
    keyTable->Clear();
    delete keyTable;
    keyTable = nullptr;
  }
  widths.clear();
  attached_ = nullptr;
  wordBase_ = 0;
  wordCount_ = 0;
}

// Every member is exchanged, including the attached view and widths, so ownership of the allocated
// words, segments and key table moves with the values.
void PackedArray::Swap(PackedArray& a, PackedArray& b) {
  std::swap(a.words, b.words);
  std::swap(a.byteSize, b.byteSize);
  std::swap(a.nrDelims, b.nrDelims);
  std::swap(a.bits, b.bits);
  std::swap(a.flags, b.flags);
  std::swap(a.delims, b.delims);
  std::swap(a.keyTable, b.keyTable);
  std::swap(a.widths, b.widths);
  std::swap(a.attached_, b.attached_);
  std::swap(a.wordBase_, b.wordBase_);
  std::swap(a.wordCount_, b.wordCount_);
}

bool PackedArray::CopyLayout(const PackedArray& from) {
  Clear();
  byteSize = from.byteSize;
  bits = from.bits;
  flags = from.flags;
  // Allocates the same word count as after packing, byteSize / 4 + 1, so the spare zero word at
  // the end is kept.
  if (!AllocateWords(byteSize / 4 + 1)) return false;
  if (!ResizeSegments(from.nrDelims)) return false;
  if (nrDelims > 0) std::memcpy(delims, from.delims, size_t(nrDelims) * sizeof(Delim));
  return true;
}

bool PackedArray::AllocateWords(int count) {
  std::free(words);
  // The old words are freed first, so on failure words is null and wordCount_ is 0. calloc zeroes
  // the buffer, so every word after the codes is zero.
  words = static_cast<uint32_t*>(std::calloc(size_t(count), sizeof(uint32_t)));
  wordCount_ = words ? count : 0;
  return words != nullptr;
}

bool PackedArray::ResizeSegments(int n) {
  // A table of the right size is kept as it is, without being zeroed; any other size gets a fresh
  // zeroed table, and n <= 0 leaves none.
  if (nrDelims == n && (delims || n == 0)) return true;
  std::free(delims);
  delims = nullptr;
  nrDelims = 0;
  if (n <= 0) return true;
  delims = static_cast<Delim*>(std::calloc(size_t(n), sizeof(Delim)));
  if (!delims) return false;
  nrDelims = n;
  return true;
}

void PackedArray::AttachWords(const uint32_t* buffer, int firstIndex, int count) {
  // Word i is then read as buffer[i - firstIndex]; the owned words are left untouched.
  attached_ = buffer;
  wordBase_ = firstIndex;
  wordCount_ = count;
}

void PackedArray::DetachWords() {
  attached_ = nullptr;
  wordBase_ = 0;
  // Restores the view to the owned words, with the count PackSegments allocates.
  wordCount_ = words ? byteSize / 4 + 1 : 0;
}

// ---- building -------------------------------------------------------------

bool PackedArray::Build(const float* samples, int n, int bits_, int flags_) {
  return Setup(samples, n, bits_, flags_) && PackData(samples, n);
}

// Clearing first means that every false return leaves the array cleared.
bool PackedArray::Setup(const float* samples, int n, int bits_, int flags_) {
  Clear();
  // Both forms hold at most 24 bits (3-byte raw containers; the quantizer's
  // single-precision product); a deeper request would give garbage codes.
  if (bits_ < 1 || bits_ > 24) return false;
  bits = int16_t(bits_);
  // Only the low byte is stored, so PACK_RANDOM_ACCESS is dropped here and acts only through the
  // key table created below.
  flags = int16_t(flags_ & 0xFF);
  if ((flags_ & (PACK_RANDOM_ACCESS | PACK_DELTA)) == (PACK_RANDOM_ACCESS | PACK_DELTA)) {
    // The table is created empty here and is filled by PackSegments.
    keyTable = new (std::nothrow) PackedArray;
    if (!keyTable) return false;
  }
  if (IsPacked()) MeasureWidths(samples, n);
  return true;
}

bool PackedArray::PackData(const float* samples, int n) {
  // Segments of the main data are at least 2048 samples long unless they would leave less than
  // that after them; key tables use 32.
  return IsPacked() ? PackSegments(samples, n, 2048) : PackRaw(samples, n);
}

bool PackedArray::MeasureAndPack(const float* samples, int n, int minLength) {
  MeasureWidths(samples, n);
  return PackSegments(samples, n, minLength);
}

void PackedArray::MeasureWidths(const float* x, int n) {
  // Entry w is for codes of width w + 1, from 1 to bits + 1.
  widths.assign(size_t(bits) + 1, 0);
  const bool delta = IsDelta();
  // Dividing integer differences by h puts them on the same scale as the samples, so the same
  // thresholds apply to both.
  const float scale = 1.0f / float(1 << (bits - 1));
  // Thresholds t(bits-1) ... t(0), computed once.
  float t[32];
  for (int k = 0; k < bits && k < 32; ++k) t[k] = Threshold(k, bits);
  // A difference of +2^(bits-1) (a full-scale step up) needs bits + 1 bits:
  // only plain values, which the quantizer clamps, may use the whole range.
  if (delta) {
    // For bits = 8, a step from -128 to 127 is 255. Its energy is above the lowered t[0], so k
    // ends at -1 and it gets width 9.
    const float d = 1.0f - std::ldexp(1.0f, 1 - bits);
    t[0] = d * d;
  }
  // Scanning backwards, the first hit for a width is its last index, and later hits leave it
  // alone.
  for (int i = n - 1; i >= 0; --i) {
    float v;
    if (delta) {
      // Measured on the difference actually stored: that of the rounded
      // values, which can be one step wider than that of the floats.
      const int q = Quantize(x[i], bits);
      // prevQ starts at 0 here, as it does in PackSegments, so sample 0 is stored as its own
      // value.
      const int qPrev = i > 0 ? Quantize(x[i - 1], bits) : 0;
      v = float(q - qPrev) * scale;
    } else {
      v = x[i];
    }
    const float e = v * v;
    // Zero fits every width, so it does not extend any.
    if (e == 0.0f) continue;
    if (!(e == e)) continue;  // NaN quantizes to 0
    // Takes the largest k whose threshold holds, which is the narrowest width. Comparing squares
    // treats both signs alike, so the most negative code of a width is measured as needing one bit
    // more.
    int k = bits - 1;
    while (k >= 0 && !(e <= t[k])) --k;
    // A plain value above 1.0 is clamped by Quantize, so full width is enough for it.
    if (k < 0 && !delta) k = 0;
    const int w = bits - k - 1;
    if (widths[size_t(w)] == 0) widths[size_t(w)] = i == 0 ? 1 : i;
  }
}

void PackedArray::MergeWidthBounds(PackedArray& a, PackedArray& b) {
  // Taking the larger last index extends each width at least as far as in either channel. With
  // equal bits, n and minLength, PackSegments then derives the same segment table for both.
  const size_t n = size_t(a.bits) + 1;
  a.widths.resize(n, 0);
  b.widths.resize(n, 0);
  for (size_t w = 0; w < n; ++w) {
    const int m = std::max(a.widths[w], b.widths[w]);
    a.widths[w] = m;
    b.widths[w] = m;
  }
}

void PackedArray::MergeWidthBoundsIfPacked(PackedArray& a, PackedArray& b) {
  if (a.IsPacked()) MergeWidthBounds(a, b);
}

bool PackedArray::PackSegments(const float* x, int n, int minLength) {
  std::vector<int>& W = widths;
  W.resize(size_t(bits) + 1, 0);

  // Key table of delta data: the values of samples 63, 127, ...
  if (IsDelta() && keyTable) {
    // Key i is x[64i + 63] itself: the running sum of the stored differences equals the quantized
    // value. UnpackRandomAccess quantizes the decoded key back to that integer.
    const int K = n / 64;
    if (K > 0) {
      std::vector<float> keys;
      try {
        keys.resize(size_t(K));
      } catch (const std::bad_alloc&) {
        return false;
      }
      for (int i = 0; i < K; ++i) keys[size_t(i)] = x[64 * i + 63];
      keyTable->Clear();
      keyTable->bits = bits;
      keyTable->flags = PACK_PACKED;
      if (!keyTable->MeasureAndPack(keys.data(), K, 32)) return false;
    }
  }

  int top = 0;
  // The widest width in use becomes the first segment and ends at the multiple of 32 above its
  // last index. If every sample is zero, top stays 0 and one segment of width 1 results.
  for (int w = bits; w >= 1; --w) {
    if (W[size_t(w)] != 0) {
      top = w;
      break;
    }
  }
  W[size_t(top)] = RoundUp32(W[size_t(top)]);
  int cur = top;
  // A narrower width whose last index falls inside the current segment is dropped. If it reaches
  // more than minLength further and leaves more than minLength samples after it, it starts a new
  // segment; otherwise the current segment is stretched over it. For example, with n = 10000,
  // widths 16, 12 and 8 ending at 100, 5000 and 9000 give 16 bits for 0 to 127 and 12 bits for 128
  // to 9999.
  for (int w = top - 1; w >= 1; --w) {
    int& Ww = W[size_t(w)];
    if (Ww == 0) continue;
    if (Ww < W[size_t(cur)]) {
      Ww = 0;
      continue;
    }
    if (Ww - W[size_t(cur)] > minLength && n - Ww > minLength) {
      cur = w;
    } else {
      W[size_t(cur)] = Ww;
      Ww = 0;
    }
    W[size_t(cur)] = RoundUp32(W[size_t(cur)]);
  }
  // The last segment ends at n. Earlier ends are multiples of 32 below n, so those segments fill
  // whole words.
  W[size_t(cur)] = n;

  int count = 0;
  for (int w = 0; w <= bits; ++w) count += W[size_t(w)] != 0;
  if (!ResizeSegments(count)) return false;
  int64_t bytes = 0;
  int prev = 0, k = 0;
  for (int w = bits; w >= 0; --w) {
    const int end = W[size_t(w)];
    if (end == 0) continue;
    Delim& d = delims[k++];
    d.end = std::min(end, n);
    d.bits = w + 1;
    d.firstWord = int(bytes / 4);
    // Non-last segments fill exact words. The floor drops the last segment's partial word; for
    // example, 100 codes of 12 bits are 37.5 words, so 37 are counted.
    bytes += 4 * ((int64_t(end) - prev) * (w + 1) / 32);
    prev = end;
    if (bytes > kMaxBytes) return false;
  }
  // This word holds the partial word just dropped, or is all zero when the codes end exactly on a
  // word. The +1 word allocated below is the read-ahead word after it.
  bytes += 4;
  byteSize = int(bytes);
  widths.clear();

  if (!AllocateWords(byteSize / 4 + 1)) return false;

  const bool delta = IsDelta();
  int prevQ = 0;
  int i = 0;
  for (int s = 0; s < nrDelims; ++s) {
    const int b = delims[s].bits;
    // Keeps the low b bits of the two's-complement code.
    const uint64_t mask = (uint64_t(1) << b) - 1;
    int wi = delims[s].firstWord;
    uint64_t acc = 0;
    int accBits = 0;
    for (; i < delims[s].end; ++i) {
      const int q = Quantize(x[i], bits);
      // prevQ runs on across segment borders, so each difference is taken from the sample just
      // before it.
      const uint32_t code = uint32_t(delta ? q - prevQ : q);
      prevQ = q;
      // At most 31 leftover bits plus a code of at most 25 bits fit in the 64-bit accumulator.
      acc = (acc << b) | (code & mask);
      accBits += b;
      if (accBits >= 32) {
        accBits -= 32;
        // Writes the top 32 of the accBits + 32 valid bits and keeps the rest.
        words[wi++] = uint32_t(acc >> accBits);
        acc &= (uint64_t(1) << accBits) - 1;
      }
    }
    // Only the last segment can end inside a word; its remaining bits are left-aligned.
    if (accBits > 0) words[wi++] = uint32_t(acc << (32 - accBits));
  }
  return true;
}

bool PackedArray::PackRaw(const float* x, int n) {
  const int B = RawContainerBytes(bits);
  const int64_t bytes = int64_t(n) * B;
  if (n < 0 || bytes > kMaxBytes) return false;
  byteSize = int(bytes);
  // Room for 4 spare bytes after 24-bit data, and for byteSize / 4 + 1 words.
  if (!AllocateWords(byteSize / 4 + 2)) return false;
  // The code is left-aligned in its container: for bits = 12 (B = 2), the shift is 4, so code 5 is
  // stored as bytes 0x50, 0x00.
  const int shift = B * 8 - bits;
  for (int i = 0; i < n; ++i) {
    const uint32_t v = uint32_t(QuantizeRaw(x[i], bits)) << shift;
    for (int j = 0; j < B; ++j) SetByte(words, int64_t(i) * B + j, uint8_t(v >> (8 * j)));
  }
  return true;
}

// ---- key table --------------------------------------------------------------

bool PackedArray::BuildKeyTable() {
  // Returns true with nothing to do when a table already exists or the data are not delta-packed.
  if (keyTable || !IsDelta() || !IsPacked() || nrDelims == 0) return true;
  const int total = delims[nrDelims - 1].end;
  const int K = total / 64;
  if (K <= 0) return true;
  std::vector<int> keys;
  std::vector<float> floats;
  try {
    keys.assign(size_t(K), 0);
    floats.resize(size_t(K));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The last key serves only starts at or after 64K, which do not exist when
  // the samples end there.
  ComputeKeys(keys.data(), 64 * K == total ? K - 1 : K);
  const float scale = 1.0f / float(1 << (bits - 1));
  // The running sums are put on the sample scale so that the table stores them as plain codes. A
  // key left uncomputed stays 0.
  for (int i = 0; i < K; ++i) floats[size_t(i)] = float(keys[size_t(i)]) * scale;
  PackedArray* table = new (std::nothrow) PackedArray;
  if (!table) return false;
  table->bits = bits;
  table->flags = PACK_PACKED;
  // On failure, the table is deleted and keyTable stays null.
  if (!table->MeasureAndPack(floats.data(), K, 32)) {
    delete table;
    return false;
  }
  keyTable = table;
  return true;
}

void PackedArray::ComputeKeys(int* keys, int count) const {
  // Every key is the true running sum: a key computed from the words, also for
  // a sample in the last word of the data.
  if (count <= 0) return;
  // If the words for samples 0 to 64 * count - 1 are not in the view, every key is 0.
  if (!WordsCover(0, 64 * count)) {
    std::fill(keys, keys + count, 0);
    return;
  }
  int running = 0;
  for (int i = 0; i < count; ++i) {
    // Each call continues from the sum left by the one before it, so the keys take a single pass
    // over the data.
    DecodeCodes(nullptr, 64 * i, 64, true, &running);
    keys[i] = running;
  }
}

// ---- sizes ------------------------------------------------------------------

int PackedArray::IntsNeeded(int index) const {
  if (index < 0) return 0;
  if (!IsPacked()) {
    const int64_t B = RawContainerBytes(bits);
    // This is ceil((index + 1) * B / 4); for example, index 4 at 24 bits is 15 bytes, which is 4
    // words.
    return int(((int64_t(index) + 1) * B + 3) / 4);
  }
  return IntsNeededPacked(index);
}

int PackedArray::SegmentOf(int sample) const {
  for (int k = 0; k < nrDelims; ++k)
    if (delims[k].end > sample) return k;
  return -1;
}

// Counts the words up to and including the one holding the last bit of the sample. With a segment
// at firstWord 10, b = 12 and index 5: u = 60, w = 1, and the code ends at bit 72 of the window,
// past 32, so the result is 13.
int PackedArray::IntsNeededPacked(int index) const {
  if (nrDelims <= 0) return 0;
  int k = SegmentOf(index);
  if (k < 0) {
    k = nrDelims - 1;
    ErrLog("PackedArray::IntsNeededPacked Out of range %d %d %d\n", k, nrDelims, index);
    ErrLog("IntsNeeded delim s%d r%d b%d\n", delims[k].end, delims[k].firstWord, delims[k].bits);
  }
  const int prevEnd = k > 0 ? delims[k - 1].end : 0;
  const int64_t b = delims[k].bits;
  const int64_t u = (int64_t(index) - prevEnd) * b;
  // Division rounding down, so a negative offset counts back a whole word.
  const int64_t w = u >= 0 ? u / 32 : -((-u + 31) / 32);
  int64_t result = delims[k].firstWord + w + 1;
  if (u + b - 32 * w > 32) ++result;
  return int(std::clamp<int64_t>(result, INT_MIN, INT_MAX));
}

int PackedArray::SamplesInWords(int count) const {
  if (!IsPacked()) {
    const int B = RawContainerBytes(bits);
    // For example, 10 words at 3 bytes each hold 40 / 3 = 13 samples.
    return B > 0 ? int((4 * int64_t(count)) / B) : 0;
  }
  return SamplesInPackedWords(count);
}

int PackedArray::SamplesInPackedWords(int count) const {
  if (nrDelims <= 0) return 0;
  int k = 0;
  // Takes the last segment that starts at or before the given word count, or segment 0. For
  // example, with segments of 128 samples at 16 bits and then 12 bits from word 64, 70 words give
  // 128 + 32 * 6 / 12 = 144 samples.
  for (int s = nrDelims - 1; s >= 1; --s) {
    if (delims[s].firstWord <= count) {
      k = s;
      break;
    }
  }
  const int prevEnd = k > 0 ? delims[k - 1].end : 0;
  const int b = std::max(1, int(delims[k].bits));
  const int64_t r = 32 * (int64_t(count) - delims[k].firstWord) / b + prevEnd;
  return int(std::clamp<int64_t>(r, INT_MIN, INT_MAX));
}

int64_t PackedArray::TotalBytes() const {
  // Recursive over tables of tables; the builders here give key tables the plain form, so those
  // have none of their own.
  return int64_t(byteSize) + (keyTable ? keyTable->TotalBytes() : 0);
}

int PackedArray::SampleCount() const {
  if (IsPacked()) return nrDelims > 0 ? delims[nrDelims - 1].end : 0;
  const int B = RawContainerBytes(bits);
  return B > 0 ? byteSize / B : 0;
}

bool PackedArray::IsValidLayout(int samples, int wordCount) const {
  // For the packed form, this repeats the rules PackSegments follows. Each width is 1 to bits + 1.
  // Ends rise strictly. Each firstWord equals the words before it, which also makes the first
  // segment start at word 0. Non-last lengths are multiples of 32. The last segment ends at
  // samples and adds its partial or zero word.
  if (bits < 1 || bits > 24 || samples < 1 || wordCount < 0) return false;
  if (!IsPacked()) {
    const int64_t bytes = int64_t(samples) * RawContainerBytes(bits);
    // Files store byteSize / 4 words, rounded down or up.
    return nrDelims == 0 && int64_t(wordCount) >= bytes / 4 && int64_t(wordCount) <= (bytes + 3) / 4;
  }
  if (nrDelims < 1 || !delims) return false;
  int64_t word = 0;
  int prevEnd = 0;
  for (int k = 0; k < nrDelims; ++k) {
    const Delim& d = delims[k];
    if (d.bits < 1 || d.bits > bits + 1) return false;
    if (d.end <= prevEnd || d.firstWord != word) return false;
    const int64_t length = int64_t(d.end) - prevEnd;
    if (k + 1 < nrDelims) {
      if (length % 32 != 0) return false;
      word += length * d.bits / 32;
    } else {
      if (d.end != samples) return false;
      word += length * d.bits / 32 + 1;
    }
    prevEnd = d.end;
  }
  return word == wordCount;
}

// ---- decoding ---------------------------------------------------------------

// True when the words that samples start ... start + count - 1 need, and the
// one the decoders read ahead, are in the view.
bool PackedArray::WordsCover(int start, int count) const {
  // A null view makes every decoder output zeros.
  if (!View() || start < 0 || count < 0) return false;
  if (count == 0) return true;
  const int64_t last = int64_t(start) + count - 1;
  if (last > INT_MAX) return false;
  if (IsPacked()) {
    if (nrDelims <= 0 || last >= delims[nrDelims - 1].end) return false;
    const int k = SegmentOf(start);
    const int prevEnd = k > 0 ? delims[k - 1].end : 0;
    // This is the index of the word holding the first bit of sample start.
    const int64_t firstNeeded = delims[k].firstWord + (int64_t(start) - prevEnd) * delims[k].bits / 32;
    // Read-ahead: the word after the one holding the last code.
    const int64_t lastNeeded = int64_t(IntsNeededPacked(int(last)));
    return firstNeeded >= wordBase_ && lastNeeded < int64_t(wordBase_) + wordCount_;
  }
  const int64_t B = RawContainerBytes(bits);
  const int64_t firstByte = int64_t(start) * B;
  const int64_t endByte = (last + 1) * B;
  // Raw data need no read-ahead: only the request's own bytes must lie in the view.
  return firstByte >= int64_t(wordBase_) * 4 && endByte <= (int64_t(wordBase_) + wordCount_) * 4;
}

void PackedArray::Unpack(float* out, int start, int count, UnpackCursor* cursor) const {
  // Raw and plain packed codes decode on their own, so for those the cursor only records where the
  // call ended.
  if (!IsPacked()) {
    UnpackRaw(out, start, count);
    if (cursor) cursor->next = start + count;
  } else if (!IsDelta()) {
    UnpackSequential(out, start, count, cursor);
  } else {
    UnpackRandomAccess(out, start, count, cursor);
  }
}

void PackedArray::UnpackRaw(float* out, int start, int count) const {
  if (count <= 0) return;
  if (!WordsCover(start, count)) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  const uint32_t* view = View();
  const int B = RawContainerBytes(bits);
  const int64_t base = int64_t(wordBase_) * 4;
  for (int i = 0; i < count; ++i) {
    // The byte address is taken relative to the view's first byte.
    const int64_t at = (int64_t(start) + i) * B - base;
    if (B == 1) {
      // Dividing by the full container's half range gives code / 2^(bits-1), because PackRaw
      // left-aligns codes.
      out[i] = float(int8_t(GetByte(view, at))) / 128.0f;
    } else if (B == 2) {
      const uint32_t v = uint32_t(GetByte(view, at)) | (uint32_t(GetByte(view, at + 1)) << 8);
      out[i] = float(int16_t(uint16_t(v))) / 32768.0f;
    } else {
      const uint32_t v = uint32_t(GetByte(view, at)) | (uint32_t(GetByte(view, at + 1)) << 8) |
                         (uint32_t(GetByte(view, at + 2)) << 16);
      out[i] = float(SignExtend(v, 24)) / 8388608.0f;
    }
  }
}

void PackedArray::DecodeCodes(float* out, int start, int count, bool delta, int* running) const {
  // The caller has checked WordsCover(start, count).
  const uint32_t* view = View();
  const float scale = 1.0f / float(1 << (bits - 1));
  int k = SegmentOf(start);
  const int prevEnd = k > 0 ? delims[k - 1].end : 0;
  int b = delims[k].bits;
  const int64_t offset = (int64_t(start) - prevEnd) * b;
  // wi indexes the view, so the attached buffer's first index is subtracted.
  int64_t wi = delims[k].firstWord + offset / 32 - wordBase_;
  int bitPos = int(offset % 32);
  int segEnd = delims[k].end;
  uint32_t sum = delta ? uint32_t(*running) : 0;
  for (int i = 0; i < count; ++i) {
    const int sample = start + i;
    // Because earlier segments end on word boundaries, wi already points at the next segment's
    // firstWord here.
    while (sample >= segEnd) {  // next segment: same bit position (0 at a fresh word)
      ++k;
      b = delims[k].bits;
      segEnd = delims[k].end;
    }
    const uint64_t window = (uint64_t(view[wi]) << 32) | view[wi + 1];
    // The 64-bit window lets a code that crosses into the next word be read in one shift. With
    // bitPos = 28 and b = 12, the shift left puts the code's first bit at bit 63, and the shift
    // right by 52 keeps 12 bits.
    const uint32_t code = uint32_t((window << bitPos) >> (64 - b));
    bitPos += b;
    if (bitPos >= 32) {
      bitPos -= 32;
      ++wi;
    }
    const int32_t v = SignExtend(code, b);
    if (delta) {
      sum += uint32_t(v);  // wraps on hostile data instead of overflowing
      if (out) out[i] = float(int32_t(sum)) * scale;
    } else if (out) {
      out[i] = float(v) * scale;
    }
  }
  if (delta) *running = int32_t(sum);
}

void PackedArray::UnpackSequential(float* out, int start, int count, UnpackCursor* cursor) const {
  if (count > 0) {
    if (WordsCover(start, count))
      DecodeCodes(out, start, count, false, nullptr);
    else
      std::fill(out, out + count, 0.0f);
  }
  if (cursor) cursor->next = start + count;
}

// The cursor holds the integer value of sample next - 1 and the float value of sample next - 2. A
// start at next, next - 1 or next - 2 is served from it and then continues without a restart.
void PackedArray::UnpackRandomAccess(float* out, int start, int count, UnpackCursor* cursor) const {
  UnpackCursor local;
  if (!cursor) cursor = &local;
  const float scale = 1.0f / float(1 << (bits - 1));
  int s = start, m = count;
  const int d = s - cursor->next;
  bool fromCursor = false;
  if (d == 0) {
    fromCursor = true;
  } else if (d == -1 && m >= 1) {
    out[0] = float(cursor->last) * scale;
    ++out, ++s, --m;
    fromCursor = true;
  } else if (d == -2 && m >= 2) {
    out[0] = cursor->previous;
    out[1] = float(cursor->last) * scale;
    out += 2, s += 2, m -= 2;
    fromCursor = true;
  }
  if (m <= 0) return;  // served from the cursor alone: it stays as it was
  if (!WordsCover(s, m)) {
    std::fill(out, out + m, 0.0f);
    return;
  }

  // On a jump, decoding restarts at the nearest point before s. For example, with s = 200 and next
  // = 150, key 2 (sample 191) is used and 192 to 199 are skipped; with next = 195, decoding goes
  // on from 195.
  if (!fromCursor) {
    int skipFrom;
    if (s == 0) {
      cursor->last = 0;
      skipFrom = 0;
    } else {
      const int B = s / 64;
      if (cursor->next > 64 * B && d > 0) {
        skipFrom = cursor->next;
      } else if (B == 0) {
        cursor->next = cursor->last = 0;
        skipFrom = 0;
      } else if (keyTable && keyTable->View() && keyTable->nrDelims > 0) {
        float key = 0.0f;
        keyTable->UnpackSequential(&key, B - 1, 1, nullptr);
        cursor->last = Quantize(key, bits);
        skipFrom = 64 * B;
      } else {
        ErrLog("PackedArray random access of diff packing without support %d %d %d\n", start, d, count);
        skipFrom = 64 * B;
      }
    }
    int running = cursor->last;
    // The skipped codes are decoded only to advance running, without writing any output.
    if (s > skipFrom && WordsCover(skipFrom, s - skipFrom))
      DecodeCodes(nullptr, skipFrom, s - skipFrom, true, &running);
    cursor->last = running;
    cursor->next = s;
  }

  // previous must end up as the value of sample s + m - 2. For a single sample, that is the value
  // before this call.
  if (m == 1) cursor->previous = float(cursor->last) * scale;
  int running = cursor->last;
  DecodeCodes(out, s, m, true, &running);
  cursor->next = s + m;
  cursor->last = running;
  if (m != 1) cursor->previous = out[m - 2];
}
