/*
 * Builds little-endian RIFF/WAVE byte images in memory so tests can feed hand-made files to the
 * loader. It also gives each test a scratch folder under the system temp directory that is deleted
 * with the object. Bytes appends fields and returns itself so calls chain, and Riff, Fmt, Smpl and
 * Cue shape chunk bodies with it. WriteFile puts the result on disk, and CapturedLogs points the
 * log library at a TempDir so ReadText can read back what was logged.
 */
#pragma once
// Small helpers for the wave tests: RIFF files built byte by byte, temp
// folders, and the support library's logs captured in files.

#include "support/log/Log.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace wavetest {

namespace fs = std::filesystem;

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(unsigned v) {
    b.push_back(uint8_t(v));
    return *this;
  }
  // Multi-byte fields go low byte first, as RIFF requires: u32(0x01020304) appends 04 03 02 01.
  Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Bytes& u24(unsigned v) { return u16(v & 0xFFFF).u8((v >> 16) & 0xFF); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // Stores the float's IEEE bit pattern unchanged, as a float sample field needs.
  Bytes& f32(float f) {
    uint32_t v;
    static_assert(sizeof v == sizeof f);
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  // Precondition: t has at least four characters; no terminator is written, so "data" takes
  // exactly 4 bytes.
  Bytes& tag(const char* t) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(t[i]));
    return *this;
  }
  Bytes& add(const Bytes& o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
  // A chunk with its declared size and the pad byte.
  Bytes& chunk(const char* t, const Bytes& body) {
    // The size field counts the body only; an odd body gets one zero byte so the next chunk starts
    // on an even offset, e.g. a 3-byte body takes 8 + 3 + 1 = 12 bytes.
    tag(t).u32(uint32_t(body.b.size())).add(body);
    if (body.b.size() % 2) u8(0);
    return *this;
  }
};

// "RIFF" size form + chunks.
inline Bytes Riff(const char* form, const Bytes& chunks) {
  Bytes r;
  // The size field covers the form tag plus the chunks but not the first 8 bytes, so 36 bytes of
  // chunks give 40 in a 48-byte file.
  r.tag("RIFF").u32(uint32_t(chunks.b.size() + 4)).tag(form).add(chunks);
  return r;
}

inline Bytes Fmt(unsigned tag, unsigned channels, unsigned rate, unsigned align, unsigned bits) {
  Bytes f;
  // The byte rate is derived as rate times block align, e.g. 44100 Hz with 4-byte frames gives
  // 176400; the body is 16 bytes.
  f.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
  return f;
}

// A smpl body with one loop.
inline Bytes Smpl(uint32_t unity, uint32_t type, uint32_t start, uint32_t end, uint32_t count) {
  Bytes s;
  // Fifteen 32-bit fields, 60 bytes: the unity note is at offset 12, the loop count at offset 28
  // is 1, and the loop record at 36 holds id, type, start, end, fraction and play count.
  s.u32(0).u32(0).u32(0).u32(unity).u32(0).u32(0).u32(0).u32(1).u32(0);
  s.u32(0).u32(type).u32(start).u32(end).u32(0).u32(count);
  return s;
}

inline Bytes Cue(const std::vector<uint32_t>& offsets) {
  Bytes c;
  c.u32(uint32_t(offsets.size()));
  // Each cue point is 24 bytes, ending in the sample offset, so n offsets give a body of 4 + 24n
  // bytes.
  for (size_t i = 0; i < offsets.size(); ++i) c.u32(uint32_t(i)).u32(0).tag("data").u32(0).u32(0).u32(offsets[i]);
  return c;
}

class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    // The pid and a counter bumped by each construction keep folders with the same tag apart,
    // within one process and between processes.
    static int serial = 0;
    path_ = fs::temp_directory_path() /
            ("tandor-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    // Anything left at that path is cleared first, so a test starts with an empty folder.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.b.data()), std::streamsize(bytes.b.size()));
}

// A file that cannot be opened reads as an empty string, which the tests take as an empty log.
inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sends the trace and error logs to files for the life of the object.
class CapturedLogs {
 public:
  CapturedLogs() : dir_("logs") {
    SetLogFolder(dir_.path().c_str());
    OpenLogFile();
  }
  // The log file is closed and the folder reset in this body, before dir_ is destroyed, so the
  // file is released before its folder is deleted.
  ~CapturedLogs() {
    CloseLogFile();
    SetLogFolder(nullptr);
  }
  std::string trace() const { return ReadText(dir_ / "logfile.doc"); }
  std::string errors() const { return ReadText(dir_ / "errlog.doc"); }

 private:
  TempDir dir_;
};

}  // namespace wavetest
