/*
 * Checks LoadWaveFile against RIFF WAVE images built in memory by the wavetest helpers and written
 * to a temporary folder, and against files made by sox when it is installed. Load wraps every
 * call: it passes a second-channel pointer only when asked, presets that pointer to a marker the
 * loader must overwrite, and takes ownership of the arrays it gets back. The tests cover sample
 * conversion, channel flags, loops and unity notes from smpl and cue chunks, logged error
 * messages, rejection or trimming of inconsistent headers, analysis, packing and ReadCString.
 */
#include "support/wave/LoadWave.h"
#include "support/wave/WaveChunks.h"

#include "WaveTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wavetest;

// Owns the arrays from one load; second stays null when it was not requested or when the load
// failed.
struct Loaded {
  std::unique_ptr<Farray> first, second;
};

// The second array is adopted only when the first exists, so after a failed load the marker is
// never deleted. packBits is passed straight through.
Loaded Load(const Bytes& file, int flags, bool wantSecond, int packBits = 0) {
  TempDir dir("wave");
  WriteFile(dir / "t.wav", file);
  Loaded l;
  Farray* second = reinterpret_cast<Farray*>(1);  // must be overwritten
  l.first.reset(LoadWaveFile((dir / "t.wav").c_str(), wantSecond ? &second : nullptr, flags, packBits));
  if (wantSecond && l.first) l.second.reset(second);
  return l;
}

// Builds a 16-bit mono file at 44.1 kHz. Extra chunks go between fmt and data, the only place
// where the loop test shows a smpl chunk counts.
Bytes Mono16(const std::vector<int16_t>& v, const Bytes& extra = {}) {
  Bytes data;
  for (int16_t s : v) data.u16(uint16_t(s));
  Bytes chunks;
  chunks.chunk("fmt ", Fmt(1, 1, 44100, 2, 16)).add(extra).chunk("data", data);
  return Riff("WAVE", chunks);
}

// Integers are divided by 2 to the power bits-1 after sign handling, with 8-bit data unsigned
// around 0x80. So 0xFF gives (255-128)/128 = 127/128, 24-bit 0xFFFFFF is -1 and gives -1/8388608,
// and 32-bit 1<<30 gives 0.5. Float samples pass through unchanged, including -3.5 and 1e-20.
TEST(WaveReadTest, IntegerAndFloatSamplesConvertToFullScale) {
  struct Case {
    const char* name;
    unsigned tag, align, bits;
    Bytes data;
    std::vector<float> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"8-bit", 1, 1, 8, Bytes().u8(0x80).u8(0x00).u8(0xFF), {0.f, -1.f, 127.f / 128}});
  cases.push_back({"16-bit", 1, 2, 16, Bytes().u16(0x7FFF).u16(0x8000).u16(0), {32767.f / 32768, -1.f, 0.f}});
  cases.push_back({"24-bit", 1, 3, 24, Bytes().u24(0x800000).u24(0x400000).u24(0xFFFFFF),
                   {-1.f, 0.5f, -1.f / 8388608}});
  cases.push_back({"32-bit", 1, 4, 32, Bytes().u32(1u << 30).u32(0x80000000u), {0.5f, -1.f}});
  cases.push_back({"float", 3, 4, 32, Bytes().f32(0.25f).f32(-3.5f).f32(1e-20f), {0.25f, -3.5f, 1e-20f}});
  for (const Case& c : cases) {
    Bytes chunks;
    chunks.chunk("fmt ", Fmt(c.tag, 1, 44100, c.align, c.bits)).chunk("data", c.data);
    Loaded l = Load(Riff("WAVE", chunks), 0, false);
    ASSERT_TRUE(l.first) << c.name;
    ASSERT_EQ(l.first->length, int(c.expected.size())) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(l.first->data[i], c.expected[i]) << c.name << i;
    // sourceBits keeps the file's sample width, not the width of the float output.
    EXPECT_EQ(l.first->sourceBits, int(c.bits));
    EXPECT_EQ(l.first->sampleRate, 44100);
  }
}

// When a second pointer is given, a mono file gets a copy in it unless WAVE_NO_MONO_COPY is set.
TEST(WaveReadTest, MonoCopyAndStereoChannelsFollowTheFlags) {
  const Bytes mono = Mono16({100, -200, 300});
  Loaded a = Load(mono, 0, true);
  ASSERT_TRUE(a.second);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.first->data[i], a.second->data[i]);

  Loaded b = Load(mono, WAVE_NO_MONO_COPY, true);
  ASSERT_TRUE(b.first);
  EXPECT_FALSE(b.second);

  Bytes data;
  data.u16(1000).u16(uint16_t(-2000)).u16(3000).u16(uint16_t(-4000));
  Bytes chunks;
  chunks.chunk("fmt ", Fmt(1, 2, 22050, 4, 16)).chunk("data", data);
  const Bytes stereo = Riff("WAVE", chunks);
  // Without a second pointer, stereo keeps only the left channel: four samples make two frames,
  // and frame 1's left value is 3000.
  Loaded c = Load(stereo, 0, false);
  ASSERT_EQ(c.first->length, 2);
  EXPECT_EQ(c.first->data[1], 3000.f / 32768);
  Loaded d = Load(stereo, WAVE_NO_MONO_COPY, true);
  ASSERT_TRUE(d.second);
  EXPECT_EQ(d.second->data[0], -2000.f / 32768);
  // WAVE_SWAP_CHANNELS puts the right channel in the first array and the left in the second.
  Loaded e = Load(stereo, WAVE_SWAP_CHANNELS, true);
  EXPECT_EQ(e.first->data[0], -2000.f / 32768);
  EXPECT_EQ(e.second->data[0], 1000.f / 32768);
}

// A smpl loop is taken only when its chunk precedes data, its loop type is 0, its play count is 0
// and its end lies after its start; otherwise loopStart stays 0 and loopEnd and unityNote stay -1.
// Without smpl, one cue point sets only the start and two set start and end. A unity note above
// 127 is dropped while its loop is kept.
TEST(WaveReadTest, LoopAndUnityNoteComeOnlyFromAForwardEndlessLoop) {
  struct Case {
    const char* name;
    Bytes extraBefore, extraAfter;
    int loopStart, loopEnd, unity;
  };
  Bytes good, type1, count3, badEnd, cueOne, cueTwo, smplAndCue, hugeNote;
  good.chunk("smpl", Smpl(48, 0, 2, 8, 0));
  type1.chunk("smpl", Smpl(48, 1, 2, 8, 0));
  count3.chunk("smpl", Smpl(48, 0, 2, 8, 3));
  badEnd.chunk("smpl", Smpl(48, 0, 8, 8, 0));
  cueOne.chunk("cue ", Cue({3}));
  cueTwo.chunk("cue ", Cue({3, 7}));
  smplAndCue.chunk("smpl", Smpl(50, 0, 1, 9, 0)).chunk("cue ", Cue({3, 7}));
  hugeNote.chunk("smpl", Smpl(300, 0, 2, 8, 0));
  const Case cases[] = {
      {"smpl", good, {}, 2, 8, 48},
      {"smpl after data", {}, good, 0, -1, -1},
      {"loop type 1", type1, {}, 0, -1, -1},
      {"play count 3", count3, {}, 0, -1, -1},
      {"end not after start", badEnd, {}, 0, -1, -1},
      {"one cue point", cueOne, {}, 3, -1, -1},
      {"two cue points", cueTwo, {}, 3, 7, -1},
      {"smpl wins over cue", smplAndCue, {}, 1, 9, 50},
      {"unity note above 127", hugeNote, {}, 2, 8, -1},
  };
  for (const Case& c : cases) {
    Bytes chunks, data;
    // Ten samples, so every loop end used here, up to 9, lies inside the data.
    for (int i = 0; i < 10; ++i) data.u16(uint16_t(i * 100));
    chunks.chunk("fmt ", Fmt(1, 1, 44100, 2, 16)).add(c.extraBefore).chunk("data", data).add(c.extraAfter);
    Loaded l = Load(Riff("WAVE", chunks), 0, false);
    ASSERT_TRUE(l.first) << c.name;
    EXPECT_EQ(l.first->length, 10) << c.name;
    EXPECT_EQ(l.first->loopStart, c.loopStart) << c.name;
    EXPECT_EQ(l.first->loopEnd, c.loopEnd) << c.name;
    EXPECT_EQ(l.first->unityNote, c.unity) << c.name;
  }
}

// With an odd data size and another chunk after it, the length stays 5, so no pad byte is counted
// as a sample; the last byte 0x84 maps to 4/128.
TEST(WaveReadTest, OddLengthEightBitDataHasNoPadSample) {
  Bytes chunks, data;
  for (int i = 0; i < 5; ++i) data.u8(0x80 + i);
  chunks.chunk("fmt ", Fmt(1, 1, 8000, 1, 8)).chunk("data", data).chunk("LIST", Bytes().tag("INFO"));
  Loaded l = Load(Riff("WAVE", chunks), 0, false);
  ASSERT_TRUE(l.first);
  EXPECT_EQ(l.first->length, 5);
  EXPECT_EQ(l.first->data[4], 4.f / 128);
}

// Each failure returns null and leaves exactly its message in the trace that CapturedLogs
// captures. A leading zero-size JUNK chunk leads to the no-fmt message even though a fmt chunk
// follows.
TEST(WaveReadTest, BadFilesFailWithTheirMessage) {
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  Bytes zeroChunk;
  zeroChunk.tag("JUNK").u32(0).chunk("fmt ", Fmt(1, 1, 44100, 2, 16)).chunk("data", Bytes().u16(0));
  Bytes extFloat;
  {
    Bytes fmt = Fmt(0xFFFE, 1, 44100, 4, 32);
    // The expected message lists, in decimal, the 16 bytes written after the first three extension
    // fields.
    fmt.u16(22).u16(32).u32(4).u32(3).u16(0).u16(0x10).u8(0x80).u8(0).u8(0).u8(0xAA).u8(0).u8(0x38).u8(0x9B).u8(0x71);
    extFloat.chunk("fmt ", fmt).chunk("data", Bytes().u32(0));
  }
  Bytes noData;
  noData.chunk("fmt ", Fmt(1, 1, 44100, 2, 16));
  Bytes threeChannels;
  threeChannels.chunk("fmt ", Fmt(1, 3, 44100, 6, 16)).chunk("data", Bytes().u16(0).u16(0).u16(0));
  Bytes adpcm;
  adpcm.chunk("fmt ", Fmt(2, 1, 44100, 2, 16)).chunk("data", Bytes().u16(0));
  Bytes float16;
  float16.chunk("fmt ", Fmt(3, 1, 44100, 2, 16)).chunk("data", Bytes().u16(0));
  Bytes notWave;
  notWave.tag("RIFF").u32(4).tag("AVI ");
  const Case cases[] = {
      {"zero-size chunk", Riff("WAVE", zeroChunk), "No 'fmt ' found\n"},
      {"extensible float", Riff("WAVE", extFloat),
       "Unsupported EXTENSIBLE format:  3 0 0 0 0 0 16 0 128 0 0 170 0 56 155 113\n"},
      {"no data", Riff("WAVE", noData), "No data chunk found\n"},
      {"three channels", Riff("WAVE", threeChannels), "Nr of channels 3 ??\n"},
      {"adpcm", Riff("WAVE", adpcm), "Not PCM but 2\n"},
      {"16-bit float", Riff("WAVE", float16), "Non 32-bit IEEE 16 1 2\n"},
      {"not wave", notWave, "Form is not WAVE. 'AVI '\n"},
      {"empty", Bytes(), "No RIFF found\n"},
  };
  for (const Case& c : cases) {
    CapturedLogs logs;
    Loaded l = Load(c.file, 0, true);
    EXPECT_FALSE(l.first) << c.name;
    EXPECT_EQ(logs.trace(), c.message) << c.name;
  }
}

// Numbers no writer would produce never reach an allocation or an index.
TEST(WaveReadTest, HostileHeadersAreRejectedOrTrimmed) {
  // A negative length means the header must be refused outright; otherwise the loader must keep
  // the four real samples, with the fourth equal to 4/32768, and drop any loop.
  struct Case {
    const char* name;
    Bytes chunks;
    int length;  // -1: no array
  };
  auto wave = [](const Bytes& fmt, const Bytes& data, const Bytes& extra = {}) {
    Bytes c;
    c.chunk("fmt ", fmt).add(extra).chunk("data", data);
    return c;
  };
  Bytes four = Bytes().u16(1).u16(2).u16(3).u16(4);
  Bytes hugeData;
  // The data size claims nearly 2 GB while only eight bytes follow, so the length is trimmed to
  // the 4 samples present.
  hugeData.chunk("fmt ", Fmt(1, 1, 44100, 2, 16)).tag("data").u32(0x7FFFFFF0u).add(four);
  Bytes shortFmt;
  // A 14-byte fmt ends before the bits-per-sample field.
  shortFmt.tag("fmt ").u32(14).u16(1).u16(1).u32(44100).u32(88200).u16(2).chunk("data", four);
  Bytes cueTooShort;
  // The cue chunk claims 1000 points in an 8-byte body.
  cueTooShort.tag("cue ").u32(8).u32(1000).u32(5);
  Bytes smplManyLoops;
  {
    Bytes s;
    // The loop count field holds 0x7FFFFFFF, but the chunk has no loop records after it.
    s.u32(0).u32(0).u32(0).u32(60).u32(0).u32(0).u32(0).u32(0x7FFFFFFF).u32(0);
    smplManyLoops.chunk("smpl", s);
  }
  Bytes loopPastEnd;
  // A loop ending at 1000 in 4 samples leaves loopEnd at -1.
  loopPastEnd.chunk("smpl", Smpl(60, 0, 1, 1000, 0));
  const Case cases[] = {
      {"block align 0", wave(Fmt(1, 1, 44100, 0, 16), four), -1},
      {"bits 0", wave(Fmt(1, 1, 44100, 2, 0), four), -1},
      {"bits wider than container", wave(Fmt(1, 1, 44100, 2, 24), four), -1},
      {"five-byte samples", wave(Fmt(1, 1, 44100, 5, 40), four), -1},
      {"align not channels x bytes", wave(Fmt(1, 2, 44100, 3, 8), four), -1},
      {"rate 0", wave(Fmt(1, 1, 0, 2, 16), four), -1},
      {"fmt shorter than 16", shortFmt, -1},
      {"data longer than file", hugeData, 4},
      {"cue shorter than its points", wave(Fmt(1, 1, 44100, 2, 16), four, cueTooShort), 4},
      {"smpl without room for loops", wave(Fmt(1, 1, 44100, 2, 16), four, smplManyLoops), 4},
      {"loop past the end", wave(Fmt(1, 1, 44100, 2, 16), four, loopPastEnd), 4},
  };
  for (const Case& c : cases) {
    Loaded l = Load(Riff("WAVE", c.chunks), 0, true);
    if (c.length < 0) {
      EXPECT_FALSE(l.first) << c.name;
    } else {
      ASSERT_TRUE(l.first) << c.name;
      EXPECT_EQ(l.first->length, c.length) << c.name;
      EXPECT_EQ(l.first->loopEnd, -1) << c.name;
      EXPECT_EQ(l.first->data[3], 4.f / 32768) << c.name;
    }
  }
}

// The header claims 4000 bytes, but only 601 whole stereo frames (2404 bytes) and two stray bytes
// follow; both channels get 601 samples, and the half frame is dropped.
TEST(WaveReadTest, TruncatedDataGivesTheSamplesPresent) {
  Bytes chunks;
  chunks.chunk("fmt ", Fmt(1, 2, 44100, 4, 16)).tag("data").u32(4000);
  for (int i = 0; i < 601; ++i) chunks.u16(uint16_t(i)).u16(uint16_t(-i));
  chunks.u16(7);  // half a frame
  Loaded l = Load(Riff("WAVE", chunks), 0, true);
  ASSERT_TRUE(l.first);
  EXPECT_EQ(l.first->length, 601);
  EXPECT_EQ(l.second->length, 601);
  EXPECT_EQ(l.second->data[600], -600.f / 32768);
}

// The first 1000 samples alternate plus and minus 16384, half of full scale, then silence follows.
// The peak is 0.5, and the energy of 250 equals 1000 times 0.5 squared. With WAVE_HEADER_ONLY the
// data stays null, but the length and the analysis are still filled in.
TEST(WaveReadTest, AnalysisMeasuresPeakAndAttackEnergy) {
  std::vector<int16_t> tone(6000, 0);
  for (int i = 0; i < 1000; ++i) tone[size_t(i)] = int16_t(i % 2 ? 16384 : -16384);
  Loaded l = Load(Mono16(tone), WAVE_ANALYSE, false);
  ASSERT_TRUE(l.first);
  EXPECT_EQ(l.first->peak, 0.5f);
  EXPECT_FLOAT_EQ(l.first->energy, 250.f);

  Loaded header = Load(Mono16(tone), WAVE_ANALYSE | WAVE_HEADER_ONLY, false);
  ASSERT_TRUE(header.first);
  EXPECT_EQ(header.first->length, 6000);
  EXPECT_EQ(header.first->data, nullptr);
  EXPECT_EQ(header.first->peak, 0.5f);
  EXPECT_FLOAT_EQ(header.first->energy, 250.f);

  Loaded silent = Load(Mono16(std::vector<int16_t>(5000, 0)), WAVE_ANALYSE, false);
  EXPECT_EQ(silent.first->peak, 0.f);
  EXPECT_EQ(silent.first->energy, 0.f);
}

// With these flags and packBits 16, the first array must hold only packed samples with a key
// table. Unpacking the second array, the mono copy, must give back every 16-bit sample exactly.
TEST(WaveReadTest, PackingAfterLoadKeepsTheSamples) {
  std::vector<int16_t> v(5000);
  for (int i = 0; i < 5000; ++i) v[size_t(i)] = int16_t(20000 * std::sin(0.02 * i) * std::exp(-i / 900.0));
  Loaded l = Load(Mono16(v), 3 | WAVE_RANDOM_ACCESS, true, 16);
  ASSERT_TRUE(l.first);
  EXPECT_TRUE(l.first->HoldsPackedOnly());
  EXPECT_NE(l.first->packed.keyTable, nullptr);
  std::vector<float> out(5000);
  UnpackCursor c;
  l.second->packed.Unpack(out.data(), 0, 5000, &c);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(out[size_t(i)], float(v[size_t(i)]) / 32768) << i;
}

// Packed storage goes no deeper than 24 bits: 32-bit integer and float files
// asked to be packed keep their samples to 24-bit precision.
TEST(WaveReadTest, ThirtyTwoBitFilesPackAtTwentyFourBits) {
  // Samples are stored as floats or scaled by 2 to the power 31 into integers. Every flag set must
  // give 24-bit packed storage within one 24-bit step (1/8388608) of the source.
  std::vector<float> v(3000);
  for (int i = 0; i < 3000; ++i) v[size_t(i)] = float(0.9 * std::sin(0.01 * i) * std::exp(-i / 700.0));
  for (unsigned tag : {1u, 3u}) {
    Bytes data;
    for (float x : v) {
      if (tag == 3)
        data.f32(x);
      else
        data.u32(uint32_t(int32_t(double(x) * 2147483648.0)));
    }
    Bytes chunks;
    chunks.chunk("fmt ", Fmt(tag, 1, 44100, 4, 32)).chunk("data", data);
    for (int flags : {1, WAVE_PACK | 1, 3 | WAVE_RANDOM_ACCESS}) {
      Loaded l = Load(Riff("WAVE", chunks), flags, false);
      ASSERT_TRUE(l.first) << tag << "/" << flags;
      EXPECT_EQ(l.first->sourceBits, 32);
      ASSERT_TRUE(l.first->HoldsPackedOnly()) << tag << "/" << flags;
      EXPECT_EQ(l.first->packed.bits, 24);
      std::vector<float> out(3000);
      UnpackCursor c;
      l.first->packed.Unpack(out.data(), 0, 3000, &c);
      for (int i = 0; i < 3000; ++i)
        ASSERT_NEAR(out[size_t(i)], v[size_t(i)], 1.0f / 8388608) << tag << "/" << flags << " at " << i;
    }
  }
}

// A path that cannot be opened gives null.
TEST(WaveReadTest, MissingFileGivesNull) {
  EXPECT_EQ(LoadWaveFile("/nonexistent/tandor/a.wav", nullptr, 0, 0), nullptr);
  EXPECT_EQ(LoadWaveFile("/nonexistent/tandor/b.wav", nullptr, 0, 0), nullptr);
}

// Each call reads up to the NUL it finds, so the three reads meet the three strings in turn; the
// last fills all 8 bytes without finding a NUL.
TEST(WaveReadTest, CStringsEndAtNulWithinTheBuffer) {
  TempDir dir("cstr");
  WriteFile(dir / "s", Bytes().tag("abc").u8(0).u8(0).tag("toolongstring").u8(0));
  FILE* f = std::fopen((dir / "s").c_str(), "r");
  char buf[8];
  EXPECT_STREQ(ReadCString(f, buf, 8), "abc");  // "abc" + NUL
  EXPECT_EQ(ReadCString(f, buf, 8), nullptr);   // empty
  EXPECT_EQ(ReadCString(f, buf, 8), nullptr);   // no NUL in 8 bytes
  std::fclose(f);
}

// Real files written by sox: every integer width and float, mono and stereo,
// read back against sox's own float rendering of the same signal.
class SoxFilesTest : public ::testing::Test {
 protected:
  // Calling GTEST_SKIP in SetUpTestSuite skips every test in the fixture when sox cannot run.
  static void SetUpTestSuite() {
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox not installed";
  }
  // sox's error output is discarded; the result is true only when it exits with status 0.
  static bool Sox(const std::string& args) { return std::system(("sox " + args + " 2>/dev/null").c_str()) == 0; }
};

// Each reference is a 0.2 s float signal at 44.1 kHz, so 8820 frames. The -D option turns off
// dithering, so each converted file differs from its reference only by rounding. The tolerance 2
// to the power 1-bits is one quantisation step, for example 1/32768 at 16 bits.
TEST_F(SoxFilesTest, EveryFormatReadsLikeTheFloatReference) {
  TempDir dir("sox");
  const std::string ref1 = (dir / "ref1.wav").string(), ref2 = (dir / "ref2.wav").string();
  ASSERT_TRUE(Sox("-n -r 44100 -c 1 -e floating-point -b 32 " + ref1 + " synth 0.2 sine 440 vol 0.7"));
  ASSERT_TRUE(Sox("-n -r 44100 -c 2 -e floating-point -b 32 " + ref2 + " synth 0.2 sine 440 sine 1250 vol 0.7"));
  struct Format {
    const char* args;
    int bits;
  };
  const Format formats[] = {{"-e unsigned-integer -b 8", 8},
                            {"-e signed-integer -b 16", 16},
                            {"-e signed-integer -b 24", 24},
                            {"-e signed-integer -b 32", 32},
                            {"-e floating-point -b 32", 32}};
  for (int channels : {1, 2}) {
    const std::string& ref = channels == 1 ? ref1 : ref2;
    Farray* refSecond = nullptr;
    // The reference loads without WAVE_NO_MONO_COPY, so for mono refSecond is a copy, and rs owns
    // it.
    std::unique_ptr<Farray> r(LoadWaveFile(ref.c_str(), &refSecond, 0, 0));
    std::unique_ptr<Farray> rs(refSecond);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->length, 8820);
    for (const Format& f : formats) {
      const std::string out = (dir / "out.wav").string();
      ASSERT_TRUE(Sox("-D " + ref + " " + f.args + " " + out));
      Farray* second = nullptr;
      std::unique_ptr<Farray> a(LoadWaveFile(out.c_str(), &second, WAVE_NO_MONO_COPY, 0));
      std::unique_ptr<Farray> b(second);
      ASSERT_TRUE(a) << f.args << " x" << channels;
      EXPECT_EQ(a->sourceBits, f.bits);
      ASSERT_EQ(a->length, r->length);
      // With WAVE_NO_MONO_COPY, a second array exists only for stereo files.
      ASSERT_EQ(b != nullptr, channels == 2);
      const float tolerance = std::ldexp(1.0f, 1 - f.bits);
      for (int i = 0; i < a->length; ++i) {
        ASSERT_NEAR(a->data[i], r->data[i], tolerance) << f.args << " at " << i;
        if (b) {
          ASSERT_NEAR(b->data[i], rs->data[i], tolerance) << f.args << " at " << i;
        }
      }
    }
  }
}

}  // namespace
