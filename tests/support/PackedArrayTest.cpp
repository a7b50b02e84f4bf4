/*
 * Tests PackedArray, which stores quantized samples in 32-bit words. With flags 0 each sample gets
 * its own little-endian container. With flag 1 samples are plain values in segments of one bit
 * width each, with flags 3 they are differences, and an optional key table serves random access.
 * Helpers read stored bytes and decode whole arrays. The tests check byte layouts, segment tables,
 * word counts and round trips against Quantize.
 */
#include "support/samples/PackedArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Gives byte i of the word array, counting from the low end of each word.
uint8_t ByteAt(const PackedArray& p, int i) { return uint8_t(p.words[i / 4] >> (8 * (i % 4))); }

std::vector<float> Decode(const PackedArray& p, int n) {
  // The vector is filled with -99 so that samples Unpack fails to write stand out.
  std::vector<float> out(static_cast<size_t>(n), -99.f);
  p.Unpack(out.data(), 0, n, nullptr);
  return out;
}

// A decaying tone with noise: the kind of sound the segments are made for.
std::vector<float> DrumHit(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-1.f, 1.f);
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float env = std::exp(-float(i) / 1500.f);
    x[size_t(i)] = env * (0.7f * std::sin(0.05f * float(i)) + 0.25f * noise(rng));
  }
  return x;
}

TEST(PackedArrayTest, RawFormStoresShiftedLittleEndianCodes) {
  PackedArray p;
  const float s16[] = {0.5f, -0.5f, 1.0f, -1.0f};
  // Flags 0 store raw codes: at 16 bits each code takes two little-endian bytes, so 4 samples take
  // 8 bytes, and 1.0 clamps to 32767.
  ASSERT_TRUE(p.Build(s16, 4, 16, 0));
  EXPECT_EQ(p.byteSize, 8);
  const int16_t expect16[] = {16384, -16384, 32767, -32768};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(int16_t(ByteAt(p, 2 * i) | (ByteAt(p, 2 * i + 1) << 8)), expect16[i]);

  const float one = 1.0f;
  ASSERT_TRUE(p.Build(&one, 1, 8, 0));
  EXPECT_EQ(ByteAt(p, 0), 127);
  // 24 bits take three bytes, 0x7FFFFF for 1.0.
  ASSERT_TRUE(p.Build(&one, 1, 24, 0));
  EXPECT_EQ(p.byteSize, 3);
  EXPECT_EQ(ByteAt(p, 0), 0xFF);
  EXPECT_EQ(ByteAt(p, 1), 0xFF);
  EXPECT_EQ(ByteAt(p, 2), 0x7F);

  // 12 bits use a 16-bit container with the code shifted up 4, so 2047 is stored as 32752 and
  // decodes to 2047/2048.
  ASSERT_TRUE(p.Build(&one, 1, 12, 0));
  EXPECT_EQ(int16_t(ByteAt(p, 0) | (ByteAt(p, 1) << 8)), 2047 * 16);
  EXPECT_EQ(Decode(p, 1)[0], 2047.f / 2048.f);
}

// Deeper codes than 24 bits have no container and overflow the quantizer.
TEST(PackedArrayTest, DepthsOutsideOneToTwentyFourAreRefused) {
  const float x[] = {0.5f, -0.25f, 0.125f};
  for (int bits : {0, -3, 25, 32}) {
    for (int flags : {0, 1, 3 | PACK_RANDOM_ACCESS}) {
      PackedArray p;
      EXPECT_FALSE(p.Build(x, 3, bits, flags)) << bits << "/" << flags;
      EXPECT_EQ(p.words, nullptr);
    }
  }
}

// Quantize scales by 2^(bits-1), so 1.5/128 at 8 bits is 1.5 steps and rounds to 2. Results clamp
// to the signed range, and NaN maps to 0.
TEST(PackedArrayTest, QuantizerRoundsTiesAwayFromZeroAndClamps) {
  EXPECT_EQ(PackedArray::Quantize(-1.0f, 16), -32768);
  EXPECT_EQ(PackedArray::Quantize(1.0f, 16), 32767);
  EXPECT_EQ(PackedArray::Quantize(1.5f / 128, 8), 2);
  EXPECT_EQ(PackedArray::Quantize(-1.5f / 128, 8), -2);
  EXPECT_EQ(PackedArray::Quantize(0.49f / 128, 8), 0);
  EXPECT_EQ(PackedArray::Quantize(-3.0f, 8), -128);
  EXPECT_EQ(PackedArray::Quantize(NAN, 8), 0);
}

TEST(PackedArrayTest, SilencePacksAsOneSegmentOfWidthOne) {
  std::vector<float> zeros(100, 0.f);
  PackedArray p;
  // 100 zero samples fit one 1-bit segment: 100 bits round up to 4 words, which is 16 bytes. The
  // loop also reads the word after them, which must be 0 as well.
  ASSERT_TRUE(p.Build(zeros.data(), 100, 16, 1));
  ASSERT_EQ(p.nrDelims, 1);
  EXPECT_EQ(p.delims[0].end, 100);
  EXPECT_EQ(p.delims[0].firstWord, 0);
  EXPECT_EQ(p.delims[0].bits, 1);
  EXPECT_EQ(p.byteSize, 16);
  for (int i = 0; i <= p.byteSize / 4; ++i) EXPECT_EQ(p.words[i], 0u);
}

TEST(PackedArrayTest, PlainCodesAreWrittenMostSignificantBitFirst) {
  // Values of 1, -1 and 0 steps need 2 signed bits each, written from the top bit of the word.
  const float x[] = {1.f / 32768, -1.f / 32768, 0.f};
  PackedArray p;
  ASSERT_TRUE(p.Build(x, 3, 16, 1));
  ASSERT_EQ(p.nrDelims, 1);
  EXPECT_EQ(p.delims[0].bits, 2);
  EXPECT_EQ(p.words[0], 0x70000000u);  // 01 11 00 then zeros
  EXPECT_EQ(p.byteSize, 4);
  EXPECT_EQ(p.words[1], 0u);
  // A sample of -1.0 needs the full 16 bits.
  const float full[] = {-1.0f};
  ASSERT_TRUE(p.Build(full, 1, 16, 1));
  EXPECT_EQ(p.delims[0].bits, 16);
  EXPECT_EQ(Decode(p, 1)[0], -1.0f);
}

TEST(PackedArrayTest, DeltaRampStoresDifferences) {
  std::vector<float> ramp(200);
  for (int i = 0; i < 200; ++i) ramp[size_t(i)] = float(i) / 32768;
  PackedArray p;
  // Flags 3 store differences: the first sample against 0, then steps of 1, so 2 bits are enough.
  // Starts on both sides of 64 and 128 probe the key table.
  ASSERT_TRUE(p.Build(ramp.data(), 200, 16, 3 | PACK_RANDOM_ACCESS));
  ASSERT_EQ(p.nrDelims, 1);
  EXPECT_EQ(p.delims[0].bits, 2);
  EXPECT_EQ(p.words[0] >> 24, 0x15u);  // codes 00 01 01 01
  ASSERT_NE(p.keyTable, nullptr);
  for (int start : {0, 1, 63, 64, 65, 127, 128, 150, 199}) {
    float v = -1;
    UnpackCursor c;
    p.Unpack(&v, start, 1, &c);
    EXPECT_EQ(v, float(start) / 32768) << start;
  }
}

TEST(PackedArrayTest, SegmentsFollowTheWidthRules) {
  // 2048 samples of 16 bits, then 3-bit samples up to a non-zero last one.
  std::vector<float> x(8192);
  // The first 2048 samples need 16 bits and the rest need 3. On its own, the 6144-sample tail
  // stays in the one 16-bit segment. With 4000 zeros added, the tail gets its own 3-bit segment
  // from word 1024, where 2048 16-bit samples end.
  for (int i = 0; i < 8192; ++i) x[size_t(i)] = (i < 2048 ? 20000.f : float(1 + i % 3)) / 32768;
  PackedArray p;
  ASSERT_TRUE(p.Build(x.data(), 8192, 16, 1));
  ASSERT_EQ(p.nrDelims, 1);
  EXPECT_EQ(p.delims[0].bits, 16);

  x.resize(8192 + 4000, 0.f);
  ASSERT_TRUE(p.Build(x.data(), int(x.size()), 16, 1));
  ASSERT_EQ(p.nrDelims, 2);
  EXPECT_EQ(p.delims[0].bits, 16);
  EXPECT_EQ(p.delims[0].end, 2048);
  EXPECT_EQ(p.delims[1].bits, 3);
  EXPECT_EQ(p.delims[1].firstWord, 2048 * 16 / 32);
  EXPECT_EQ(p.delims[1].end, 12192);
  EXPECT_TRUE(p.IsValidLayout(12192, p.byteSize / 4));
  EXPECT_EQ(Decode(p, 12192), [&] {
    std::vector<float> q;
    for (float v : x) q.push_back(float(PackedArray::Quantize(v, 16)) / 32768);
    return q;
  }());
}

TEST(PackedArrayTest, WordCountsOfAThreeBitSegment) {
  std::vector<float> x(64, 3.f / 32768);
  PackedArray p;
  ASSERT_TRUE(p.Build(x.data(), 64, 16, 1));
  // IntsNeeded(i) counts the words covering samples 0..i: index 9 ends at bit 30, so one word;
  // index 10 spans bits 30 to 32, so two; index 31 ends at bit 96, so three. SamplesInWords
  // divides the other way: 96 bits hold 32 samples and one word holds 10.
  ASSERT_EQ(p.delims[0].bits, 3);
  EXPECT_EQ(p.IntsNeeded(9), 1);
  EXPECT_EQ(p.IntsNeeded(10), 2);
  EXPECT_EQ(p.IntsNeeded(31), 3);
  EXPECT_EQ(p.IntsNeeded(-1), 0);
  EXPECT_EQ(p.SamplesInWords(3), 32);
  EXPECT_EQ(p.SamplesInWords(1), 10);
}

// Every supported depth, raw and packed, plain and delta, with and without key
// table: decoding gives the quantized samples (raw within its own rounding).
TEST(PackedArrayTest, RoundTripsAtEveryDepthAndForm) {
  // There are three signals: a decaying noisy tone, silence and alternating full scale. Raw codes
  // must land within one step, and every other form must decode exactly to the quantized value.
  const int n = 5000;
  std::vector<std::vector<float>> signals = {DrumHit(n, 1), std::vector<float>(size_t(n), 0.f)};
  std::vector<float> extremes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) extremes[size_t(i)] = (i % 2) ? 1.0f : -1.0f;
  signals.push_back(extremes);
  for (int bits = 1; bits <= 24; ++bits) {
    for (int flags : {0, 1, 3, 3 | PACK_RANDOM_ACCESS}) {
      for (const auto& x : signals) {
        PackedArray p;
        ASSERT_TRUE(p.Build(x.data(), n, bits, flags));
        const std::vector<float> y = Decode(p, n);
        const float h = float(1 << (bits - 1));
        for (int i = 0; i < n; ++i) {
          if (flags == 0) {
            ASSERT_NEAR(y[size_t(i)], x[size_t(i)], 1.0f / h) << bits << " raw at " << i;
          } else {
            ASSERT_EQ(y[size_t(i)], float(PackedArray::Quantize(x[size_t(i)], bits)) / h)
                << "bits " << bits << " flags " << flags << " at " << i;
          }
        }
        if (flags != 0) {
          EXPECT_TRUE(p.IsValidLayout(n, p.byteSize / 4));
        }
      }
    }
  }
}

// Differences of the rounded values can be one step wider than those of the
// floats: -1.5 and +1.5 steps round to -2 and +2, a stored difference of 4;
// and a step of exactly +full scale needs one bit more than the depth.
TEST(PackedArrayTest, DeltaWidthsFitTheStoredDifferences) {
  struct Case {
    float low, high;
    int bits;
  };
  const Case cases[] = {{-1.5f / 128, 1.5f / 128, 8}, {-0.5f, 0.5f, 16}, {-0.5f, 0.5f, 8}, {-1.f, 0.f, 12}};
  for (const Case& c : cases) {
    std::vector<float> x(4096);
    for (size_t i = 0; i < x.size(); ++i) x[i] = i % 2 ? c.high : c.low;
    PackedArray p;
    ASSERT_TRUE(p.Build(x.data(), int(x.size()), c.bits, 3));
    const std::vector<float> y = Decode(p, int(x.size()));
    const float h = float(1 << (c.bits - 1));
    for (size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(y[i], float(PackedArray::Quantize(x[i], c.bits)) / h) << c.bits << " at " << i;
  }
}

TEST(PackedArrayTest, RandomAccessReusesTheCursor) {
  const int n = 3000;
  const std::vector<float> x = DrumHit(n, 7);
  PackedArray p;
  ASSERT_TRUE(p.Build(x.data(), n, 16, 3 | PACK_RANDOM_ACCESS));
  const std::vector<float> all = Decode(p, n);

  UnpackCursor c;
  float a[10], b[10];
  // After reading 100..109 the cursor points at 110. The next read starts at 108, behind the
  // cursor, and must still match.
  p.Unpack(a, 100, 10, &c);
  EXPECT_EQ(c.next, 110);
  p.Unpack(b, 108, 10, &c);
  EXPECT_EQ(b[0], a[8]);
  EXPECT_EQ(b[1], a[9]);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b[i], all[size_t(108 + i)]);

  // Any start, any length, with a fresh or a reused cursor.
  std::mt19937 rng(3);
  UnpackCursor reused;
  for (int k = 0; k < 300; ++k) {
    const int start = int(rng() % (n - 1));
    const int count = 1 + int(rng() % std::min(200, n - start));
    std::vector<float> out(static_cast<size_t>(count));
    p.Unpack(out.data(), start, count, &reused);
    for (int i = 0; i < count; ++i) ASSERT_EQ(out[size_t(i)], all[size_t(start + i)]) << start;
  }
}

// A key table built later from the words equals the one built from the
// floats, also when the last key's sample lies in the last word of the data.
TEST(PackedArrayTest, KeyTableFromWordsGivesTheSameSamples) {
  for (int n : {64, 128, 1000, 64 * 20 + 3, 64 * 20 + 40}) {
    const std::vector<float> x = DrumHit(n, unsigned(n));
    PackedArray packedNoKeys;
    ASSERT_TRUE(packedNoKeys.Build(x.data(), n, 12, 3));
    PackedArray copy;
    // The copy gets the segment layout and its words, then builds keys from the words alone.
    ASSERT_TRUE(copy.CopyLayout(packedNoKeys));
    for (int i = 0; i < packedNoKeys.byteSize / 4; ++i) copy.words[i] = packedNoKeys.words[i];
    ASSERT_TRUE(copy.BuildKeyTable());
    const std::vector<float> all = Decode(packedNoKeys, n);
    for (int start = 0; start < n; start += 7) {
      float v;
      copy.Unpack(&v, start, 1, nullptr);
      ASSERT_EQ(v, all[size_t(start)]) << "n " << n << " start " << start;
    }
  }
}

TEST(PackedArrayTest, LayoutValidationRejectsInconsistentTables) {
  std::vector<float> x(14000, 0.f);
  for (int i = 0; i < 9000; ++i) x[size_t(i)] = (i < 2048 ? 20000.f : float(1 + i % 3)) / 32768;
  PackedArray p;
  ASSERT_TRUE(p.Build(x.data(), 14000, 16, 1));
  ASSERT_GE(p.nrDelims, 2);
  const int words = p.byteSize / 4;
  // Both counts must match exactly. Shifting a segment's first word by one is refused, and so is a
  // width above the depth, 18 over 16.
  EXPECT_TRUE(p.IsValidLayout(14000, words));
  EXPECT_FALSE(p.IsValidLayout(14001, words));
  EXPECT_FALSE(p.IsValidLayout(14000, words + 1));
  p.delims[1].firstWord += 1;
  EXPECT_FALSE(p.IsValidLayout(14000, words));
  p.delims[1].firstWord -= 1;
  p.delims[0].bits = 18;
  EXPECT_FALSE(p.IsValidLayout(14000, words));
}

}  // namespace
