/*
 * Writes float sample arrays as RIFF files: a standard integer-PCM WAVE file, an in-place append
 * to such a file, or the packed form whose data are PackedArray words. WaveFileWriter writes the
 * header for a promised number of frames in Open or OpenAppend. Samples then go through
 * WriteSamples into a byte buffer, and Close pads the frames still owed with silence so the data
 * match the header. Every byte passes through a path that records a failed write, and Close
 * reports it.
 */
#include "support/wave/WaveFileWriter.h"

#include "support/log/Log.h"
#include "support/wave/WaveChunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

// Writes little-endian fields whatever the host order. After the first short write ok stays false
// and later writes are skipped, so one check at the end covers the whole sequence.
struct Out {
  FILE* f;
  bool ok = true;
  void bytes(const void* p, size_t n) {
    if (ok && std::fwrite(p, 1, n, f) != n) ok = false;
  }
  void tag(const char* t) { bytes(t, 4); }
  void u16(unsigned v) {
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    bytes(b, 2);
  }
  void u32(uint32_t v) {
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    bytes(b, 4);
  }
};

// A smpl chunk is written for a loop that is not the whole file.
bool LoopWanted(int loopStart, int loopEnd, int64_t frames) {
  // Example with 1000 frames: loop 0 ... 999 is written since 999 < 1000, loop 0 ... 1000 covers
  // the file and is not, and an end not after the start never is.
  return loopStart >= 0 && loopEnd > loopStart && (loopStart > 0 || loopEnd < frames);
}

// The standard header up to the data size: RIFF, fmt, optional smpl, "data".
void WriteHeader(Out& o, int channels, int bytesPerSample, int bits, int rate, uint32_t dataBytes,
                 bool smpl) {
  const int align = bytesPerSample * channels;
  o.tag("RIFF");
  // The RIFF size counts everything after its own 8 bytes. "WAVE" 4 + fmt 8 + 16 + data header 8 =
  // 36, and the 68-byte smpl chunk brings it to 104.
  o.u32(dataBytes + (smpl ? 104u : 36u));
  o.tag("WAVE");
  o.tag("fmt ");
  o.u32(16);
  o.u16(1);
  o.u16(unsigned(channels));
  o.u32(uint32_t(rate));
  // Byte rate is rate x block align, for example 44100 x 4 = 176400 for 16-bit stereo.
  o.u32(uint32_t(rate) * uint32_t(align));
  o.u16(unsigned(align));
  o.u16(unsigned(bits));
}

bool ValidDepth(int bits) { return bits >= 1 && bits <= 24; }

}  // namespace

bool WriteSmplChunk(FILE* stream, int loopStart, int loopEnd, int unityNote) {
  Out o{stream};
  o.tag("smpl");
  o.u32(60);
  // The 15 words of the standard smpl layout. Index 3 is the unity note and 7 is the loop count of
  // 1. One loop of type 0 (forward) follows, from 11 start to 12 end, with play count 0 (endless).
  const uint32_t fields[15] = {0, 0, 0, uint32_t(unityNote < 0 ? 60 : unityNote), 0, 0, 0, 1, 0, 0, 0,
                               uint32_t(loopStart), uint32_t(loopEnd), 0, 0};
  for (uint32_t v : fields) o.u32(v);
  return o.ok;
}

WaveFileWriter::~WaveFileWriter() {
  if (file) Close();
}

void WaveFileWriter::Put(const void* bytes, size_t n) {
  // Callers pass at most 4 bytes, so one flush always makes room.
  if (buffered_ + n > sizeof buffer_) FlushBuffer();
  std::memcpy(buffer_ + buffered_, bytes, n);
  buffered_ += n;
}

void WaveFileWriter::FlushBuffer() {
  // buffered_ is emptied even on failure; the error is kept in writeError.
  if (buffered_ && file && std::fwrite(buffer_, 1, buffered_, file) != buffered_) writeError = true;
  buffered_ = 0;
}

void WaveFileWriter::WriteCode(int q) {
  // One-byte WAVE samples are unsigned, so the code is offset by fullScale: at 8 bits -128 becomes
  // 0 and 127 becomes 255. Wider codes keep two's complement, and only the low bytesPerSample
  // bytes are written.
  const uint32_t v = uint32_t(bytesPerSample == 1 ? q + fullScale : q);
  const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Put(b, size_t(bytesPerSample));
}

void WaveFileWriter::Open(const char* path, int bits, long frames, int stereo, int sampleRate, int loopStart,
                          int loopEnd, signed char unityNote) {
  peak = 0.0f;
  writeError = false;
  buffered_ = 0;
  channels = stereo ? 2 : 1;
  // The state above is reset before the checks, so a refused call leaves file null and a clean
  // writer.
  if (!path || !ValidDepth(bits) || frames < 0 || sampleRate <= 0) return;
  // 1 to 8 bits take 1 byte, 9 to 16 take 2, and 17 to 24 take 3.
  bytesPerSample = (bits - 1) / 8 + 1;
  // The header's sizes are u32: a longer file cannot be described.
  const uint64_t dataBytes = uint64_t(frames) * uint64_t(bytesPerSample * channels);
  // 104 is the largest header beyond the data. For example, 24-bit stereo of 1000 frames gives
  // 6000 data bytes.
  if (dataBytes + 104 > 0xFFFFFFFFull) return;
  file = std::fopen(path, "w");
  if (!file) return;
  // The header promises every frame now; Close pads whatever WriteSamples does not deliver.
  samplesOwed = uint64_t(frames);
  const bool smpl = LoopWanted(loopStart, loopEnd, frames);
  Out o{file};
  WriteHeader(o, channels, bytesPerSample, bits, sampleRate, uint32_t(dataBytes), smpl);
  if (smpl && !WriteSmplChunk(file, loopStart, loopEnd, unityNote)) o.ok = false;
  o.tag("data");
  o.u32(uint32_t(dataBytes));
  if (!o.ok) writeError = true;
  // Codes run from -fullScale to fullScale - 1, so -32768 to 32767 at 16 bits. Silence is the
  // midpoint code for the unsigned one-byte depths and 0 otherwise.
  fullScale = 1 << (bits - 1);
  silence = bits <= 8 ? fullScale : 0;
}

int WaveFileWriter::WriteSamples(int count, const float* first, const float* second) {
  if (!file || count <= 0 || !first) return 0;
  // Frames beyond samplesOwed are dropped, keeping the data within the length in the header.
  const int n = int(std::min<uint64_t>(uint64_t(count), samplesOwed));
  samplesOwed -= uint64_t(n);
  const int h = fullScale;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      // A mono file takes only first; a stereo file without second repeats first in both channels.
      const float x = c == 0 ? first[i] : (second ? second[i] : first[i]);
      peak = std::max(peak, std::fabs(x));
      int q;
      if (x < -1.0f) {
        q = -h;
      } else if (x > 1.0f) {
        q = h - 1;
      } else {
        // In-range values are scaled, rounded half away from zero and clamped. At 16 bits, 1.0
        // gives 32768.5, truncated to 32768 and clamped to 32767; -1.0 gives -32768; 0.5 gives
        // 16384.
        const float y = float(h) * x;
        if (x > 0) {
          q = std::min(int(std::trunc(double(y) + 0.5)), h - 1);
        } else if (x <= 0) {
          q = std::max(int(std::trunc(double(y) - 0.5)), -h);
        } else {
          q = 0;  // NaN is written as silence
        }
      }
      WriteCode(q);
    }
  }
  FlushBuffer();
  return n;
}

int WaveFileWriter::WriteFarray(const Farray& first, const Farray* second) {
  if (!first.data || (second && (!second->data || second->length < first.length))) return 0;
  return WriteSamples(*first.block, first.data, second ? second->data : nullptr);
}

void WaveFileWriter::PadWithSilence() {
  if (!file) return;
  for (; samplesOwed > 0; --samplesOwed)
    for (int c = 0; c < channels; ++c) WriteCode(silence - (bytesPerSample == 1 ? fullScale : 0));
  FlushBuffer();
}

bool WaveFileWriter::Close() {
  if (!file) return false;
  PadWithSilence();
  if (std::fflush(file) != 0) writeError = true;
  if (std::fclose(file) != 0) writeError = true;
  // With file null, the destructor and any later Close do nothing.
  file = nullptr;
  return !writeError;
}

void WaveFileWriter::OpenAppend(int create, const char* path, int bits, long frames, int stereo,
                                int sampleRate, int extraSeconds) {
  peak = 0.0f;
  writeError = false;
  buffered_ = 0;
  channels = stereo ? 2 : 1;
  if (!path || !ValidDepth(bits) || frames < 0 || extraSeconds < 0 || sampleRate <= 0) return;
  bytesPerSample = (bits - 1) / 8 + 1;
  const int align = bytesPerSample * channels;
  uint64_t existing = 0;
  // create empties the file, so the header rewrite below starts it from byte 0 with no existing
  // data.
  if (create) {
    FILE* f = std::fopen(path, "w");
    if (!f) return;
    if (std::fclose(f) != 0) return;
  } else {
    // Only the 44-byte layout this writer makes, of the same format, with
    // nothing after the data, can be appended to in place.
    FILE* f = std::fopen(path, "r");
    if (!f) return;
    char id[5], form[5];
    uint32_t riffSize = 0, fmtSize = 0, rate = 0, byteRate = 0, dataSize = 0;
    uint16_t tag = 0, ch = 0, al = 0, bt = 0;
    // The fmt chunk must report exactly 16 bytes and the data chunk must follow it directly. The
    // data header's read result is ignored and only its id decides.
    const bool read = ReadChunkHeader(f, id, &riffSize) >= 0 && std::memcmp(id, "RIFF", 4) == 0 &&
                      std::fread(form, 1, 4, f) == 4 && std::memcmp(form, "WAVE", 4) == 0 &&
                      ReadChunkHeader(f, id, &fmtSize) == 16 && std::memcmp(id, "fmt ", 4) == 0 &&
                      ReadU16(f, &tag) && ReadU16(f, &ch) && ReadU32(f, &rate) && ReadU32(f, &byteRate) &&
                      ReadU16(f, &al) && ReadU16(f, &bt) && (ReadChunkHeader(f, id, &dataSize), true) &&
                      std::memcmp(id, "data", 4) == 0;
    // The bytes after the data header must equal the declared data size, so trailing chunks or a
    // cut-off file refuse the append.
    const int64_t rest = read ? RemainingBytes(f) : -1;
    std::fclose(f);
    // The header is rewritten with the new rate: another rate would make the
    // samples already there play at the wrong speed.
    if (!read || tag != 1 || ch != channels || bt != bits || al != align || rate != uint32_t(sampleRate) ||
        rest != int64_t(dataSize))
      return;
    existing = dataSize;
  }
  samplesOwed = uint64_t(frames) + uint64_t(extraSeconds) * uint64_t(sampleRate);
  // The new length is the old data bytes plus align x frames owed. Example: 10000 existing bytes
  // plus 500 stereo 16-bit frames gives 12000.
  const uint64_t dataBytes = existing + uint64_t(align) * samplesOwed;
  if (dataBytes + 36 > 0xFFFFFFFFull) return;

  // Mode "r+" rewrites the first 44 bytes in place without truncating the samples already there.
  FILE* f = std::fopen(path, "r+");
  if (!f) return;
  Out o{f};
  WriteHeader(o, channels, bytesPerSample, bits, sampleRate, uint32_t(dataBytes), false);
  o.tag("data");
  o.u32(uint32_t(dataBytes));
  const bool closed = std::fclose(f) == 0;
  if (!o.ok || !closed) return;

  fullScale = 1 << (bits - 1);
  silence = bits <= 8 ? fullScale : 0;
  // Append mode puts every later write after the existing data.
  file = std::fopen(path, "a");
  if (!file) LogPrintf("append wavefile '%s' failed to open\n", path);
}

int WriteWaveFile(const char* path, int bits, const Farray& first, const Farray* second) {
  if (!first.data || (second && (!second->data || second->length < first.length))) return 0;
  WaveFileWriter w;
  // A negative end becomes length - 1; the start is passed as given.
  const int loopEnd = first.loopEnd < 0 ? first.length - 1 : first.loopEnd;
  w.Open(path, bits, *first.block, second != nullptr, first.sampleRate, first.loopStart, loopEnd,
         first.unityNote);
  int result = 0;
  // Success needs an open file with at least one frame owed. Close then pads up to the frame count
  // the header promised.
  if (w.file && w.samplesOwed >= 1) {
    w.WriteSamples(first.length, first.data, second ? second->data : nullptr);
    result = 1;
  }
  if (!w.Close()) result = 0;
  return result;
}

int AppendWaveFile(const char* path, int create, int bits, const Farray& first, const Farray* second,
                   int extraFrames, int extraSeconds) {
  if (!first.data || extraFrames < 0 || (second && (!second->data || second->length < first.length)))
    return 0;
  WaveFileWriter w;
  w.OpenAppend(create, path, bits, long(first.length) + extraFrames, second != nullptr, first.sampleRate,
               extraSeconds);
  int result = 0;
  // PadWithSilence writes the extra frames and seconds of silence, plus any promised frames not
  // written, before Close.
  if (w.file && w.samplesOwed > 0) {
    w.WriteSamples(first.length, first.data, second ? second->data : nullptr);
    w.PadWithSilence();
    result = 1;
  }
  if (!w.Close()) result = 0;
  return result;
}

int WritePackedWaveFile(const char* path, int bits, int flags, const Farray& first, const Farray* second) {
  if (!path || !ValidDepth(bits) || first.length <= 0) return 0;
  if (second && second->length < first.length) return 0;
  const int channels = second ? 2 : 1;
  const int n = first.length;
  const int loopEnd = first.loopEnd < 0 ? n - 1 : first.loopEnd;
  const bool smpl = LoopWanted(first.loopStart, loopEnd, n);

  PackedArray temp[2];
  const PackedArray* chan[2] = {&first.packed, second ? &second->packed : nullptr};
  if (first.data) {
    if (second && !second->data) return 0;
    // Float arrays are packed afresh. A stereo pair has its width bounds merged so that the first
    // channel's segment table, the only one written, fits both.
    if (!temp[0].Setup(first.data, n, bits, flags)) return 0;
    if (second && !temp[1].Setup(second->data, n, bits, flags)) return 0;
    if (second) PackedArray::MergeWidthBoundsIfPacked(temp[0], temp[1]);
    if (!temp[0].PackData(first.data, n)) return 0;
    if (second && !temp[1].PackData(second->data, n)) return 0;
    chan[0] = &temp[0];
    chan[1] = second ? &temp[1] : nullptr;
  } else {
    // Written as stored: the header must describe these very words.
    const PackedArray& a = first.packed;
    // Stored words go out unchanged, so their depth and flags must be the ones the header names,
    // and they must hold at least n samples.
    if (!a.words || a.bits != bits || a.flags != (flags & 0xFF) || a.SampleCount() < n) return 0;
    if (second) {
      const PackedArray& b = second->packed;
      if (!b.words || b.byteSize != a.byteSize || b.nrDelims != a.nrDelims || b.bits != a.bits ||
          b.flags != a.flags ||
          (a.nrDelims && std::memcmp(a.delims, b.delims, size_t(a.nrDelims) * sizeof(Delim)) != 0))
        return 0;
    }
  }
  const PackedArray& p = *chan[0];
  // Raw data whose byte size is not a multiple of 4 end in a zero-filled word.
  const uint32_t W = p.IsPacked() ? uint32_t(p.byteSize / 4) : uint32_t((p.byteSize + 3) / 4);
  const int S = p.nrDelims;
  // The reader takes only a header whose words and segments describe exactly
  // `n` samples at a real rate; anything else would be a file written "well"
  // that can never be read back (say an array shortened to the samples a
  // cut-off stream delivered, whose packed words still hold them all).
  if (first.sampleRate <= 0 || !p.IsValidLayout(n, int(W))) return 0;
  const uint64_t dataBytes = uint64_t(W) * 4 * channels;
  // 40 is "qfpw" 4 + fmt header 8 + fmt body 20 + data header 8. This limit always reserves the 68
  // bytes of a smpl chunk.
  if (dataBytes + 12ull * S + 40 + 68 > 0xFFFFFFFFull) return 0;

  FILE* f = std::fopen(path, "w");
  if (!f) return 0;
  Out o{f};
  o.tag("RIFF");
  o.u32(uint32_t(dataBytes + 12ull * S + 40 + (smpl ? 68 : 0)));
  o.tag("qfpw");
  o.tag("fmt ");
  // The fields follow in the order and widths ParseHeader reads them.
  o.u32(uint32_t(20 + 12 * S));
  o.u16(unsigned(flags & 0xFFFF));
  o.u16(unsigned(channels));
  o.u32(uint32_t(first.sampleRate));
  o.u16(unsigned(bits));
  o.u16(unsigned(S));
  o.u32(uint32_t(n));
  o.u32(W);
  for (int k = 0; k < S; ++k) {
    o.u32(uint32_t(p.delims[k].end));
    o.u32(uint32_t(p.delims[k].firstWord));
    o.u32(uint32_t(p.delims[k].bits));
  }
  if (smpl && !WriteSmplChunk(f, first.loopStart, loopEnd, first.unityNote)) o.ok = false;
  o.tag("data");
  o.u32(uint32_t(dataBytes));
  // Words are interleaved per word index, one per channel, as the reader splits them; the loop
  // stops once a write fails.
  for (uint32_t i = 0; i < W && o.ok; ++i)
    for (int c = 0; c < channels; ++c) o.u32(chan[c]->words[i]);
  const bool closed = std::fclose(f) == 0;
  return o.ok && closed ? 1 : 0;
}
