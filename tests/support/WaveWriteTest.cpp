/*
 * Tests the WAVE writers by writing to temp folders, then checking raw bytes at known header
 * offsets or the arrays LoadWaveFile gives back. The writers are WaveFileWriter with its Open,
 * write and Close steps, plus WriteWaveFile, WritePackedWaveFile and AppendWaveFile. Expected
 * samples are computed separately: PackedArray::Quantize for plain files, and PackedArray's Build,
 * Setup, MergeWidthBounds and PackData for packed ones. Comparisons are exact, so any differing
 * bit fails. Writers return 1 or true on success and 0 or false on failure. The last test damages
 * a good packed file field by field and expects every copy refused with something logged.
 */
#include "support/wave/LoadWave.h"
#include "support/wave/WaveFileWriter.h"

#include "WaveTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace wavetest;

std::vector<uint8_t> FileBytes(const fs::path& p) {
  const std::string s = ReadText(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Reads a little-endian 32-bit field; the caller must keep at + 3 inside b, since [] does no
// bounds check.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The samples of an array, decoded when it holds them packed.
std::vector<float> Samples(const Farray& a) {
  // When data is present the floats are copied as they are; otherwise the packed words are decoded
  // from sample 0 for the whole length, through a cursor local to this call.
  std::vector<float> v(static_cast<size_t>(a.length));
  if (a.data) {
    std::copy(a.data, a.data + a.length, v.begin());
  } else {
    UnpackCursor c;
    a.packed.Unpack(v.data(), 0, a.length, &c);
  }
  return v;
}

std::unique_ptr<Farray> Make(const std::vector<float>& v, int rate = 44100) {
  auto a = std::make_unique<Farray>(int(v.size()), rate, 1);
  std::copy(v.begin(), v.end(), a->data);
  return a;
}

// The same seed always gives the same samples, so failures reproduce; samples 0 and 1 are then
// forced to +1 and -1 so full scale is exercised. n must be at least 2.
std::vector<float> Sound(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-1.f, 1.f);
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    v[size_t(i)] = std::exp(-float(i) / 700.f) * (0.8f * std::sin(0.07f * float(i)) + 0.2f * noise(rng));
  v[0] = 1.0f;
  v[1] = -1.0f;
  return v;
}

TEST(WaveWriteTest, SamplesAreClippedAndCodedByDepth) {
  TempDir dir("write");
  auto a = Make({0.5f, -1.0f, 2.0f, -2.0f});
  WaveFileWriter w;
  // Arguments as these tests use them: bits, frame count, 0 for one channel or 1 for two, rate,
  // then loop start, loop end and unity note.
  w.Open((dir / "16.wav").c_str(), 16, 4, 0, 44100, 0, -1, -1);
  ASSERT_NE(w.file, nullptr);
  EXPECT_EQ(w.WriteFarray(*a, nullptr), 4);
  // peak records the largest magnitude before clipping, 2.0, not the clipped value.
  EXPECT_EQ(w.peak, 2.0f);
  EXPECT_TRUE(w.Close());
  auto b = FileBytes(dir / "16.wav");
  ASSERT_EQ(b.size(), 44u + 8);
  // 0.5 x 32768 = 16384, -1.0 is exactly -32768, and +2.0 and -2.0 clip to the ends of the 16-bit
  // range.
  const int16_t expected[] = {16384, -32768, 32767, -32768};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(int16_t(b[44 + 2 * i] | b[45 + 2 * i] << 8), expected[i]);

  auto c = Make({0.0f, -1.0f, 1.0f});
  // The same writer is reopened after Close; 5 frames are declared but only 3 are written.
  w.Open((dir / "8.wav").c_str(), 8, 5, 0, 8000, 0, -1, -1);
  w.WriteFarray(*c, nullptr);
  EXPECT_TRUE(w.Close());
  b = FileBytes(dir / "8.wav");
  // 8-bit samples are unsigned with silence at 0x80: 0 gives 0x80, -1 gives 0x00, +1 gives 0xFF,
  // and Close pads the two unwritten frames with 0x80.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.end()), (std::vector<uint8_t>{0x80, 0x00, 0xFF, 0x80, 0x80}));
}

TEST(WaveWriteTest, HeaderSizesAndTheLoopRule) {
  struct Case {
    int loopStart, loopEnd;
    bool smpl;
  };
  // With start 0, an end of -1 or 10 (one past the last of 10 frames) gives no smpl chunk, while 9
  // does; a nonzero start gives one even with end 20.
  const Case cases[] = {{0, 10, false}, {0, 9, true}, {0, -1, false}, {3, 20, true}, {2, 8, true}};
  TempDir dir("hdr");
  for (const Case& c : cases) {
    WaveFileWriter w;
    // 24 bits, 10 frames, two channels: 10 x 3 x 2 = 60 data bytes, with unity note 64.
    w.Open((dir / "h.wav").c_str(), 24, 10, 1, 44100, c.loopStart, c.loopEnd, 64);
    EXPECT_TRUE(w.Close());
    auto b = FileBytes(dir / "h.wav");
    // The smpl chunk adds 8 + 60 = 68 bytes, making 112; the RIFF size is the file size less 8,
    // e.g. 112 + 60 - 8 = 164.
    ASSERT_EQ(b.size(), (c.smpl ? 112u : 44u) + 60) << c.loopStart << "," << c.loopEnd;
    EXPECT_EQ(U32At(b, 4), c.smpl ? 164u : 96u);
    EXPECT_EQ(U32At(b, c.smpl ? 108 : 40), 60u);  // data bytes
    if (c.smpl) {
      // smpl follows the 12-byte RIFF header and 24-byte fmt chunk; its body starts at 44, with
      // unity at +12 and loop start and end at +44 and +48, as Smpl lays them out.
      EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "smpl");
      EXPECT_EQ(U32At(b, 44 + 12), 64u);
      EXPECT_EQ(U32At(b, 44 + 44), uint32_t(c.loopStart));
      EXPECT_EQ(U32At(b, 44 + 48), uint32_t(c.loopEnd));
    }
  }
}

TEST(WaveWriteTest, ArrayWithoutLoopGetsTheWholeLoopAndNote60) {
  TempDir dir("noloop");
  auto a = Make(Sound(100, 1));
  ASSERT_EQ(WriteWaveFile((dir / "a.wav").c_str(), 16, *a, nullptr), 1);
  // No second-channel pointer and flags 0 make a plain mono load whose result the caller owns.
  std::unique_ptr<Farray> r(LoadWaveFile((dir / "a.wav").c_str(), nullptr, 0, 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->loopStart, 0);
  EXPECT_EQ(r->loopEnd, 99);
  EXPECT_EQ(r->unityNote, 60);
}

TEST(WaveWriteTest, CloseFillsTheDeclaredLengthWithSilence) {
  TempDir dir("pad");
  WaveFileWriter w;
  w.Open((dir / "p.wav").c_str(), 16, 10, 0, 44100, 0, -1, -1);
  const float ones[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_EQ(w.WriteSamples(5, ones, nullptr), 5);
  EXPECT_TRUE(w.Close());
  std::unique_ptr<Farray> r(LoadWaveFile((dir / "p.wav").c_str(), nullptr, 0, 0));
  // The loader sees all 10 declared frames, so the header was written for 10, not for the 5
  // supplied.
  ASSERT_EQ(r->length, 10);
  EXPECT_EQ(r->data[4], 0.5f);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(r->data[i], 0.f);
}

TEST(WaveWriteTest, AppendGrowsTheFileInPlace) {
  TempDir dir("append");
  const std::string path = (dir / "a.wav").string();
  auto a = Make(std::vector<float>(100, 0.25f), 1000);
  // With 1 the call starts a new file; these arguments add 2220 data bytes, 1110 16-bit frames,
  // for a 100-sample array at 1000 Hz.
  ASSERT_EQ(AppendWaveFile(path.c_str(), 1, 16, *a, nullptr, 10, 1), 1);
  auto b = FileBytes(path);
  EXPECT_EQ(U32At(b, 40), 2220u);
  EXPECT_EQ(b.size(), 44u + 2220);
  // With 0 it appends: the data size doubles and the RIFF size follows as 4440 + 36.
  ASSERT_EQ(AppendWaveFile(path.c_str(), 0, 16, *a, nullptr, 10, 1), 1);
  b = FileBytes(path);
  EXPECT_EQ(U32At(b, 40), 4440u);
  EXPECT_EQ(U32At(b, 4), 4476u);
  std::unique_ptr<Farray> r(LoadWaveFile(path.c_str(), nullptr, 0, 0));
  ASSERT_EQ(r->length, 2220);
  // Frame 1109 ends the first call's block in silence and frame 1110 begins the second call's
  // samples, pinning where one append joins the next.
  EXPECT_EQ(r->data[1110], 0.25f);
  EXPECT_EQ(r->data[1109], 0.f);

  // Another format or layout is refused, and the file is left alone.
  EXPECT_EQ(AppendWaveFile(path.c_str(), 0, 24, *a, nullptr, 0, 0), 0);
  auto otherRate = Make(std::vector<float>(100, 0.25f), 2000);
  EXPECT_EQ(AppendWaveFile(path.c_str(), 0, 16, *otherRate, nullptr, 0, 0), 0);
  // The rate field still reads 1000 after the refused 2000 Hz append.
  EXPECT_EQ(U32At(FileBytes(path), 24), 1000u);
  auto looped = Make(std::vector<float>(100, 0.25f), 1000);
  looped->loopStart = 10;
  looped->loopEnd = 20;
  ASSERT_EQ(WriteWaveFile((dir / "l.wav").c_str(), 16, *looped, nullptr), 1);
  // A file written with a loop is refused as an append target.
  EXPECT_EQ(AppendWaveFile((dir / "l.wav").c_str(), 0, 16, *a, nullptr, 0, 0), 0);
  // None of the three refusals changed the file's size.
  EXPECT_EQ(FileBytes(path).size(), 44u + 4440);
}

TEST(WaveWriteTest, StandardFilesRoundTrip) {
  TempDir dir("rt");
  for (int bits : {4, 8, 12, 16, 20, 24}) {
    for (bool stereo : {false, true}) {
      // Different seeds for the two channels, so a swapped or duplicated channel fails.
      auto a = Make(Sound(3000, unsigned(bits)), 48000);
      auto b = Make(Sound(3000, unsigned(bits + 100)), 48000);
      a->loopStart = 100;
      a->loopEnd = 2500;
      a->unityNote = 38;
      const std::string path = (dir / "r.wav").string();
      ASSERT_EQ(WriteWaveFile(path.c_str(), bits, *a, stereo ? b.get() : nullptr), 1);
      Farray* second = nullptr;
      // With WAVE_NO_MONO_COPY and &second, second is set only for a stereo file; r2 then owns it.
      std::unique_ptr<Farray> r(LoadWaveFile(path.c_str(), &second, WAVE_NO_MONO_COPY, 0));
      std::unique_ptr<Farray> r2(second);
      ASSERT_TRUE(r);
      ASSERT_EQ(r2 != nullptr, stereo);
      EXPECT_EQ(r->length, 3000);
      EXPECT_EQ(r->sampleRate, 48000);
      EXPECT_EQ(r->loopStart, 100);
      EXPECT_EQ(r->loopEnd, 2500);
      EXPECT_EQ(r->unityNote, 38);
      // The writer's quantisation scaled back by 2^(bits-1), e.g. 32768 at 16 bits, so each sample
      // is compared exactly rather than within a tolerance.
      const float h = float(1 << (bits - 1));
      for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(r->data[i], float(PackedArray::Quantize(a->data[i], bits)) / h) << bits << " at " << i;
        if (stereo) {
          ASSERT_EQ(r2->data[i], float(PackedArray::Quantize(b->data[i], bits)) / h) << bits << " at " << i;
        }
      }
    }
  }
}

TEST(WaveWriteTest, PackedFilesRoundTripAtEveryDepth) {
  TempDir dir("prt");
  const std::string path = (dir / "p.wav").string();
  std::vector<float> tail = Sound(6000, 5);
  tail.resize(9000, 0.f);  // a quiet end: several segments
  for (int bits = 1; bits <= 24; ++bits) {
    for (int flags : {0, 1, 3}) {
      if (flags == 0 && bits < 8) continue;  // raw form keeps 8, 16 or 24-bit containers
      for (bool stereo : {false, true}) {
        auto a = Make(tail);
        auto b = Make(Sound(9000, 9));
        a->loopStart = 10;
        a->loopEnd = 4000;
        a->unityNote = 36;
        ASSERT_EQ(WritePackedWaveFile(path.c_str(), bits, flags, *a, stereo ? b.get() : nullptr), 1);
        // Decoded into floats (a raw file is delivered as it is stored)...
        Farray* second = nullptr;
        std::unique_ptr<Farray> r(LoadWaveFile(path.c_str(), &second, WAVE_NO_MONO_COPY, 0));
        std::unique_ptr<Farray> r2(second);
        ASSERT_TRUE(r) << bits << "/" << flags;
        ASSERT_EQ(r->length, 9000);
        // sourceBits keeps the written depth even when the raw form stores it in a wider
        // container, e.g. 12 bits in 16.
        EXPECT_EQ(r->sourceBits, bits);
        EXPECT_EQ(r->loopStart, 10);
        EXPECT_EQ(r->loopEnd, 4000);
        EXPECT_EQ(r->unityNote, 36);
        ASSERT_EQ(r2 != nullptr, stereo);
        PackedArray expectA, expectB;
        // Packing the same input with the same depth and flags in memory, then unpacking, gives
        // the values the file must reproduce exactly.
        ASSERT_TRUE(expectA.Build(a->data, 9000, bits, flags));
        ASSERT_TRUE(expectB.Build(b->data, 9000, bits, flags));
        std::vector<float> ea(9000), eb(9000);
        expectA.Unpack(ea.data(), 0, 9000, nullptr);
        expectB.Unpack(eb.data(), 0, 9000, nullptr);
        // A plain load leaves only the raw form packed; the other forms are decoded into data.
        EXPECT_EQ(r->HoldsPackedOnly(), flags == 0);
        const std::vector<float> ra = Samples(*r);
        const std::vector<float> rb = stereo ? Samples(*r2) : std::vector<float>();
        for (int i = 0; i < 9000; ++i) {
          ASSERT_EQ(ra[size_t(i)], ea[size_t(i)]) << bits << "/" << flags << " at " << i;
          if (stereo) {
            ASSERT_EQ(rb[size_t(i)], eb[size_t(i)]) << bits << "/" << flags << " at " << i;
          }
        }
        // ...and kept packed: the words go straight into the array.
        std::unique_ptr<Farray> k(LoadWaveFile(path.c_str(), nullptr, WAVE_KEEP_PACKING | flags, 0));
        ASSERT_TRUE(k);
        EXPECT_TRUE(k->HoldsPackedOnly()) << bits << "/" << flags;
        const std::vector<float> kv = Samples(*k);
        for (int i = 0; i < 9000; ++i) ASSERT_EQ(kv[size_t(i)], ea[size_t(i)]) << i;
      }
    }
  }
}

// Peak and attack energy measured while only the header is kept agree with
// those of a full load, whether the packed words are decoded to floats or read
// raw into the scratch array's storage.
TEST(WaveWriteTest, PackedFilesAnalyseTheSameWithOrWithoutSamples) {
  TempDir dir("panalyse");
  const std::string path = (dir / "p.wav").string();
  // A steady tone over three analysis blocks, then silence: the walk reads
  // blocks past the first before the power falls.
  std::vector<float> v(30000, 0.f);
  // Only the first 10000 samples are nonzero; the other 20000 stay silent.
  for (int i = 0; i < 10000; ++i) v[size_t(i)] = 0.5f * std::sin(0.07f * float(i));
  for (int flags : {0, 1, 3}) {
    auto a = Make(v);
    ASSERT_EQ(WritePackedWaveFile(path.c_str(), 16, flags, *a, nullptr), 1);
    // The header-only load holds neither floats nor words afterwards, as checked below, yet must
    // report the same peak and energy as the full load.
    std::unique_ptr<Farray> full(LoadWaveFile(path.c_str(), nullptr, WAVE_ANALYSE, 0));
    std::unique_ptr<Farray> header(LoadWaveFile(path.c_str(), nullptr, WAVE_ANALYSE | WAVE_HEADER_ONLY, 0));
    ASSERT_TRUE(full && header) << flags;
    EXPECT_EQ(header->length, 30000);
    EXPECT_EQ(header->data, nullptr);
    EXPECT_EQ(header->packed.words, nullptr);
    EXPECT_GT(full->energy, 1200.f);  // about 10,000 samples of power 1/8
    // Exact float equality, for each of the three packing forms: the two walks must give identical
    // results, not merely close ones.
    EXPECT_EQ(header->peak, full->peak) << flags;
    EXPECT_EQ(header->energy, full->energy) << flags;
  }
}

TEST(WaveWriteTest, StereoPackedPairSharesOneSegmentTable) {
  TempDir dir("pair");
  // A loud channel and a very quiet one would take different widths alone; the test expects one
  // shared table for both.
  std::vector<float> loud = Sound(8000, 1), quiet(8000);
  for (int i = 0; i < 8000; ++i) quiet[size_t(i)] = 0.001f * std::sin(0.1f * float(i));
  auto a = Make(loud), b = Make(quiet);
  ASSERT_EQ(WritePackedWaveFile((dir / "s.wav").c_str(), 16, 1, *a, b.get()), 1);
  auto bytes = FileBytes(dir / "s.wav");
  const uint32_t fmtSize = U32At(bytes, 16);
  // S is the 16-bit segment count at 30 and W the 32-bit word count at 36, both in the fmt body.
  const uint32_t S = bytes[30] | bytes[31] << 8;
  const uint32_t W = U32At(bytes, 36);
  // 20 fixed fmt bytes, then 12 per segment; with one shared table, S counts each segment once.
  EXPECT_EQ(fmtSize, 20 + 12 * S);
  const size_t data = 20 + fmtSize + 68;  // after the smpl chunk of the whole-array loop
  EXPECT_EQ(std::string(bytes.begin() + long(data), bytes.begin() + long(data) + 4), "data");
  // The data size is W x 8: word i of the first channel and word i of the second are interleaved,
  // 4 bytes each.
  EXPECT_EQ(U32At(bytes, data + 4), W * 8);
  PackedArray pa, pb;
  ASSERT_TRUE(pa.Setup(a->data, 8000, 16, 1));
  ASSERT_TRUE(pb.Setup(b->data, 8000, 16, 1));
  // Merging the width bounds before packing gives both channels one layout, so each holds exactly
  // W words, as the writer's shared table requires.
  PackedArray::MergeWidthBounds(pa, pb);
  ASSERT_TRUE(pa.PackData(a->data, 8000));
  ASSERT_TRUE(pb.PackData(b->data, 8000));
  ASSERT_EQ(uint32_t(pa.byteSize / 4), W);
  for (uint32_t i = 0; i < W; ++i) {
    ASSERT_EQ(U32At(bytes, data + 8 + 8 * i), pa.words[i]) << i;
    ASSERT_EQ(U32At(bytes, data + 12 + 8 * i), pb.words[i]) << i;
  }
}

TEST(WaveWriteTest, AFullDiskIsAFailure) {
  // /dev/full opens for writing but fails every write with no space left.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto a = Make(Sound(20000, 3));
  EXPECT_EQ(WriteWaveFile("/dev/full", 16, *a, nullptr), 0);
  EXPECT_EQ(WritePackedWaveFile("/dev/full", 16, 3, *a, nullptr), 0);
  EXPECT_EQ(AppendWaveFile("/dev/full", 1, 16, *a, nullptr, 0, 0), 0);
  WaveFileWriter w;
  w.Open("/dev/full", 16, 20000, 0, 44100, 0, -1, -1);
  ASSERT_NE(w.file, nullptr);
  w.WriteFarray(*a, nullptr);
  // Only Close's result is checked, and it must report that the written bytes never reached the
  // device.
  EXPECT_FALSE(w.Close());
}

// A header that would not describe the words written is refused rather than
// reported as a good file that no reader takes back.
TEST(WaveWriteTest, PackedWriterRefusesArraysItsHeaderCannotDescribe) {
  TempDir dir("undescribed");
  const std::string path = (dir / "p.wav").string();
  for (int flags : {1, 3}) {
    auto a = Make(Sound(1000, 4));
    // Packing at 16 bits with the same flags leaves the array holding words only, which the writer
    // first accepts as it stands.
    ASSERT_TRUE(a->Pack(16, flags));
    ASSERT_TRUE(a->HoldsPackedOnly());
    ASSERT_EQ(WritePackedWaveFile(path.c_str(), 16, flags, *a, nullptr), 1);
    std::unique_ptr<Farray> back(LoadWaveFile(path.c_str(), nullptr, 0, 0));
    ASSERT_TRUE(back) << flags;
    // Shortened as LoadWave leaves an array whose stream ended early: the
    // words still hold all 1,000 samples.
    a->length = 500;
    // A declared length of 500 no longer matches words holding 1000 samples, so the write returns
    // 0.
    EXPECT_EQ(WritePackedWaveFile(path.c_str(), 16, flags, *a, nullptr), 0) << flags;
    a->length = 1000;
    // Length is restored first so only the zero rate is wrong, and that alone is refused too.
    a->sampleRate = 0;
    EXPECT_EQ(WritePackedWaveFile(path.c_str(), 16, flags, *a, nullptr), 0) << flags;
  }
}

TEST(WaveWriteTest, UnwritableDepthsAndPathsAreRefused) {
  TempDir dir("bad");
  auto a = Make(Sound(100, 1));
  EXPECT_EQ(WriteWaveFile((dir / "x.wav").c_str(), 0, *a, nullptr), 0);
  EXPECT_EQ(WriteWaveFile((dir / "x.wav").c_str(), 32, *a, nullptr), 0);
  EXPECT_EQ(WriteWaveFile((dir / "missing" / "x.wav").c_str(), 16, *a, nullptr), 0);
  EXPECT_EQ(WritePackedWaveFile((dir / "missing" / "x.wav").c_str(), 16, 1, *a, nullptr), 0);
  WaveFileWriter w;
  EXPECT_FALSE(w.Close());
}

}  // namespace

namespace {

// Packed files whose header does not match their words are refused with a
// message in the error log; nothing is decoded from them.
TEST(WaveWriteTest, DamagedPackedFilesAreRefused) {
  TempDir dir("damaged");
  const std::string path = (dir / "p.wav").string();
  std::vector<float> v(9000, 0.f);  // a loud start, a quiet middle, silence: two segments
  // Values are whole 16-bit steps over 32768, so the quiet part stays at 1 to 3 units once
  // quantised.
  for (int i = 0; i < 6000; ++i) v[size_t(i)] = (i < 2048 ? 20000.f : float(1 + i % 3)) / 32768;
  auto a = Make(v);
  ASSERT_EQ(WritePackedWaveFile(path.c_str(), 16, 1, *a, nullptr), 1);
  const std::vector<uint8_t> good = FileBytes(path);
  const uint32_t S = good[30] | good[31] << 8;
  // At least two segments are needed for the second-segment cases.
  ASSERT_GE(S, 2u);
  // Stores v little-endian at byte offset at, the file's field order.
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The fmt body starts at 20: mode 20, channels 22, rate 24, bits 28,
  // segments 30, samples 32, words 36, then the segment table at 40.
  const Case cases[] = {
      {"data cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 40); }},
      {"second segment's first word moved", [&](std::vector<uint8_t>& b) { put32(b, 56, 3); }},
      {"segment wider than the depth allows", [&](std::vector<uint8_t>& b) { put32(b, 48, 30); }},
      {"sample count beyond the table", [&](std::vector<uint8_t>& b) { put32(b, 32, 9001); }},
      {"word count beyond the data", [&](std::vector<uint8_t>& b) { put32(b, 36, 100000); }},
      {"bit depth 30", [](std::vector<uint8_t>& b) { b[28] = 30; }},
      {"segment count without its table", [](std::vector<uint8_t>& b) { b[30] = uint8_t(b[30] + 1); }},
      {"three channels", [](std::vector<uint8_t>& b) { b[22] = 3; }},
  };
  // Each case damages a fresh copy of good. With the table at 40 and 12 bytes per entry, 56 is
  // four bytes into the second entry and 48 eight bytes into the first.
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    Bytes bytes;
    bytes.b = bad;
    WriteFile(path, bytes);
    // Made after the damaged file is written and just before the load, so each case starts with
    // its own empty logs holding only this load's messages.
    CapturedLogs logs;
    std::unique_ptr<Farray> r(LoadWaveFile(path.c_str(), nullptr, 0, 0));
    EXPECT_FALSE(r) << c.name;
    // The message may go to either log; the case only needs one of them non-empty.
    EXPECT_FALSE(logs.errors().empty() && logs.trace().empty()) << c.name;
  }
  // Writing the undamaged bytes back the same way and loading them shows the refusals come from
  // the damage, not from WriteFile or the path.
  Bytes bytes;
  bytes.b = good;
  WriteFile(path, bytes);
  std::unique_ptr<Farray> r(LoadWaveFile(path.c_str(), nullptr, 0, 0));
  EXPECT_TRUE(r);
}

}  // namespace
