// Writes the seed corpus of the wave reader fuzzer: small standard and packed
// files made with our own writer and by hand, each behind the fuzzer's two
// flag bytes. Build and run it by hand when the formats change:
//   c++ -std=c++20 -I src fuzz/make_wave_seeds.cpp src/support/*.cpp src/platform/*.cpp \
//       $(pkg-config --cflags --libs gio-2.0) -o /tmp/seeds && /tmp/seeds fuzz/corpus/wave

#include "support/samples/Farray.h"
#include "support/wave/WaveFileWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `file` to dir/name behind the two bytes the wave fuzzer takes as its flag bytes, `a`
// first and then `b`; any earlier seed of that name is overwritten.
void Seed(const std::string& dir, const std::string& name, unsigned char a, unsigned char b,
          const std::vector<unsigned char>& file) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(char(a)).put(char(b));
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // The one argument is the corpus folder; any other count returns 2 with nothing written.
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // Every writer call goes through this one scratch file, which is read back into a seed and then
  // removed once both loops are done.
  const std::string tmp = dir + "/.tmp.wav";
  Farray a(96, 44100, 1), b(96, 44100, 1);
  for (int i = 0; i < 96; ++i) {
    a.data[i] = float(0.9 * std::exp(-i / 20.0) * std::sin(0.4 * i));
    b.data[i] = float(0.5 * std::exp(-i / 30.0) * std::cos(0.3 * i));
  }
  a.loopStart = 8;
  a.loopEnd = 80;
  a.unityNote = 42;

  struct Standard {
    const char* name;
    int bits;
    bool stereo;
    unsigned char a, b;
  };
  // Traced through the fuzzer: "std24-mono" gives a = 0x13, so flags 3 plus WAVE_PACK, and b =
  // 0x10, so packBits 16 and no second array; "std12-stereo" gives b = 0xC0, so packBits 192 % 25
  // = 17, a second array wanted and WAVE_SWAP_CHANNELS.
  for (const Standard& s : {Standard{"std16-mono", 16, false, 0x20, 0x80}, Standard{"std8-stereo", 8, true, 0x08, 0x80},
                            Standard{"std24-mono", 24, false, 0x13, 0x10}, Standard{"std12-stereo", 12, true, 0x04, 0xC0}}) {
    WriteWaveFile(tmp.c_str(), s.bits, a, s.stereo ? &b : nullptr);
    Seed(dir, s.name, s.a, s.b, ReadAllBytes(tmp));
  }
  struct Packed {
    const char* name;
    int bits, flags;
    bool stereo;
    unsigned char a, b;
  };
  // "packed-delta16" gives a = 0xC3: flags 3, WAVE_RANDOM_ACCESS and WAVE_KEEP_PACKING; the 0x80
  // bit is also what the fuzzer passes to OpenWaveFileReader. Its b = 0x00 gives packBits 0 and no
  // second array.
  for (const Packed& p : {Packed{"packed-raw16", 16, 0, false, 0x00, 0x80}, Packed{"packed-plain12", 12, 1, true, 0x81, 0x80},
                          Packed{"packed-delta16", 16, 3, false, 0xC3, 0x00}, Packed{"packed-delta8-stereo", 8, 3, true, 0x23, 0x88}}) {
    WritePackedWaveFile(tmp.c_str(), p.bits, p.flags, a, p.stereo ? &b : nullptr);
    Seed(dir, p.name, p.a, p.b, ReadAllBytes(tmp));
  }
  std::remove(tmp.c_str());

  // By hand: 32-bit float stereo with a cue chunk, and EXTENSIBLE 24-bit PCM.
  auto u16 = [](std::vector<unsigned char>& v, unsigned x) { v.push_back((unsigned char)x); v.push_back((unsigned char)(x >> 8)); };
  auto u32 = [&](std::vector<unsigned char>& v, unsigned x) { u16(v, x & 0xFFFF); u16(v, x >> 16); };
  auto tag = [](std::vector<unsigned char>& v, const char* t) { v.insert(v.end(), t, t + 4); };
  {
    std::vector<unsigned char> f;
    // RIFF size counts everything after its own size field: 4 for "WAVE", 8 + 16 for fmt, 8 + 28
    // for cue, and 8 + 32 for data, which is 104.
    tag(f, "RIFF"); u32(f, 4 + 8 + 16 + 8 + 28 + 8 + 32); tag(f, "WAVE");
    // Format 3 is IEEE float. The byte rate is 44100 × 8 because each frame holds 2 channels of 4
    // bytes, and 8 is also the block align.
    tag(f, "fmt "); u32(f, 16); u16(f, 3); u16(f, 2); u32(f, 44100); u32(f, 44100 * 8); u16(f, 8); u16(f, 32);
    // The cue chunk holds a count of 1 and one 24-byte cue point, so 4 + 24 = 28 bytes. The
    // point's fields are id, position, the "data" chunk id, chunk start, block start and sample
    // offset 2.
    tag(f, "cue "); u32(f, 28); u32(f, 1); u32(f, 0); u32(f, 0); tag(f, "data"); u32(f, 0); u32(f, 0); u32(f, 2);
    tag(f, "data"); u32(f, 32);
    // 8 floats make 4 stereo frames, which is the 32 data bytes; memcpy carries each float's bit
    // pattern into the little-endian writer.
    for (int i = 0; i < 8; ++i) { float x = 0.1f * float(i); unsigned w; __builtin_memcpy(&w, &x, 4); u32(f, w); }
    Seed(dir, "float-stereo-cue", 0x20, 0x80, f);
  }
  {
    std::vector<unsigned char> f;
    // Here the RIFF size is 4 + (8 + 40) + (8 + 12) = 72.
    tag(f, "RIFF"); u32(f, 4 + 8 + 40 + 8 + 12); tag(f, "WAVE");
    // Tag 0xFFFE marks the extensible layout. The file is one channel at 48000; the byte rate is
    // 48000 × 3 for 3-byte frames.
    tag(f, "fmt "); u32(f, 40); u16(f, 0xFFFE); u16(f, 1); u32(f, 48000); u32(f, 48000 * 3); u16(f, 3); u16(f, 24);
    // The fmt size of 40 is the 16 base bytes, plus 2 for this extension-size field, plus the 22
    // bytes it declares. Those 22 bytes are valid bits (2), a 4-byte mask and the 16-byte GUID.
    u16(f, 22); u16(f, 24); u32(f, 4);
    const unsigned char guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    f.insert(f.end(), guid, guid + 16);
    tag(f, "data"); u32(f, 12);
    // 12 bytes make four 3-byte frames. Each byte is i × 37 cut to 8 bits, for example i = 7 gives
    // 259, which becomes 3.
    for (int i = 0; i < 12; ++i) f.push_back((unsigned char)(i * 37));
    Seed(dir, "extensible24", 0x00, 0x80, f);
  }
  return 0;
}
