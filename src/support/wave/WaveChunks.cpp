/*
 * Reads RIFF chunk structure byte by byte with getc, using fixed-width little-endian integers.
 * ReadChunkHeader underlies FindChunk and FindChunkOf, which walk headers and seek past bodies
 * until an identifier matches. ReadSmplChunk parses the standard "smpl" layout, while ReadCString
 * and ReadPCMToFloat read names and integer samples. Failures come back as 0, -1, false or null.
 */
#include "support/wave/WaveChunks.h"

#include "support/log/Log.h"

#include <climits>
#include <cstring>

bool ReadU16(FILE* stream, uint16_t* value) {
  const int a = std::getc(stream);
  // The second byte is read only when the first came, so one EOF test covers both.
  const int b = a == EOF ? EOF : std::getc(stream);
  if (b == EOF) return false;
  *value = uint16_t(a | (b << 8));
  return true;
}

bool ReadU32(FILE* stream, uint32_t* value) {
  uint32_t v = 0;
  // Byte i is shifted by 8*i; *value is left untouched when the stream ends early.
  for (int i = 0; i < 4; ++i) {
    const int c = std::getc(stream);
    if (c == EOF) return false;
    v |= uint32_t(c) << (8 * i);
  }
  *value = v;
  return true;
}

void SkipBytes(FILE* stream, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (std::getc(stream) == EOF) return;
}

int64_t RemainingBytes(FILE* stream) {
  const long pos = std::ftell(stream);
  if (pos < 0) return -1;
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream);
  std::fseek(stream, pos, SEEK_SET);
  // Example: position 100 of a 1,100-byte file gives 1,000, and the position is sought back first.
  return end < pos ? 0 : int64_t(end) - pos;
}

int ReadChunkHeader(FILE* stream, char* id, uint32_t* declared) {
  for (int i = 0; i < 4; ++i) {
    const int c = std::getc(stream);
    // Missing bytes become 0, and an unreadable size becomes 0, which FindChunk takes as the end.
    id[i] = char(c == EOF ? 0 : c);
  }
  id[4] = 0;
  uint32_t size = 0;
  if (!ReadU32(stream, &size)) size = 0;
  if (declared) *declared = size;
  // Rounded up to even in 32 bits: 0xFFFFFFFF wraps to 0, like the end.
  return int32_t(uint32_t(size + (size & 1u)));
}

int FindChunk(FILE* stream, const char* id, uint32_t* declared) {
  char got[5];
  for (;;) {
    const int size = ReadChunkHeader(stream, got, declared);
    if (size == 0) return 0;
    // A match is returned before the sign test, so a matching chunk of 2^31 bytes or more comes
    // back negative.
    if (std::memcmp(got, id, 4) == 0) return size;
    if (size < 0) return 0;
    if (std::fseek(stream, size, SEEK_CUR) != 0) return 0;
  }
}

int FindChunkOf(FILE* stream, const char* const* ids, int* size, uint32_t* declared) {
  char got[5];
  for (;;) {
    const int s = ReadChunkHeader(stream, got, declared);
    // A size of 2^31 or more as written is negative here and ends the search.
    if (s < 1) return -1;
    for (int i = 0; ids[i]; ++i) {
      if (std::memcmp(got, ids[i], 4) == 0) {
        if (size) *size = s;
        return i;
      }
    }
    if (std::fseek(stream, s, SEEK_CUR) != 0) return -1;
  }
}

int ReadSmplChunk(FILE* stream, int size, int* loopStart, int* loopEnd, int* unityNote) {
  if (size < 36) {
    LogPrintf("smpl chunk size too small %d\n", size);
    return 0;
  }
  // Standard layout: manufacturer, product and sample period (12 bytes), unity note, pitch
  // fraction and the two SMPTE fields (12 bytes), loop count, sampler-data length.
  SkipBytes(stream, 12);
  uint32_t unity = 0, loops = 0, u = 0;
  if (!ReadU32(stream, &unity) || (SkipBytes(stream, 12), !ReadU32(stream, &loops))) {
    LogPrintf("Couldnt read nr loops in smpl chunk\n");
    return 0;
  }
  SkipBytes(stream, 4);  // sampler data
  // A loop record needs 24 bytes inside the chunk; a chunk too short for the
  // loops it claims is read without them.
  if (int32_t(loops) <= 0 || size < 60) {
    // 36 bytes have been read so far; the rest of the chunk is skipped.
    SkipBytes(stream, int64_t(size) - 36);
    return 1;
  }
  uint32_t type = 0, start = 0, end = 0, count = 0;
  SkipBytes(stream, 4);  // cue point id
  if (!ReadU32(stream, &type)) {
    LogPrintf("Couldnt read loop type in smpl chunk loop\n");
    return 0;
  }
  if (!ReadU32(stream, &start)) {
    LogPrintf("Couldnt read start byte of loop in smpl chunk\n");
    return 0;
  }
  if (!ReadU32(stream, &end)) {
    LogPrintf("Couldnt read end byte of loop in smpl chunk\n");
    return 0;
  }
  if (!ReadU32(stream, &u)) {
    LogPrintf("Couldnt read fraction of loop in smpl chunk\n");
    return 0;
  }
  if (!ReadU32(stream, &count)) {
    LogPrintf("Couldnt read play count of loop in smpl chunk\n");
    return 0;
  }
  // Loop type 0 is forward and a play count of 0 is endless; only then are the values written.
  if (type == 0 && count == 0 && int32_t(start) >= 0 && int32_t(end) > int32_t(start)) {
    if (loopStart) *loopStart = int32_t(start);
    if (loopEnd) *loopEnd = int32_t(end);
    // A MIDI note is 0 ... 127; another number is no unity note.
    if (unityNote && unity <= 127) *unityNote = int(unity);
  }
  // The first loop record ends at byte 60, and any further loops and sampler data are skipped.
  SkipBytes(stream, int64_t(size) - 60);
  return 1;
}

char* ReadCString(FILE* stream, char* buffer, int size) {
  for (int i = 0; i < size; ++i) {
    const int c = std::getc(stream);
    if (c == 0) {
      buffer[i] = 0;
      return i == 0 ? nullptr : buffer;
    }
    // A missing byte is stored as 0xFF and reading goes on, so a stream that ends early gives null
    // after size bytes.
    buffer[i] = char(c == EOF ? 0xFF : c);
  }
  // No NUL within size bytes: buffer then holds size bytes with no terminator.
  return nullptr;
}

int ReadPCMToFloat(float* first, float* second, FILE* stream, int B, int bits, int channels,
                   int frames) {
  // first must hold frames floats, and second must too when given.
  if (B < 1 || B > 4 || channels < 1 || channels > 2 || frames <= 0 || bits < 1) return 0;
  // Samples narrower than their container are taken as written by our own
  // writer: right-aligned, two's complement above 8 bits, offset below.
  const int N = bits > 8 * B ? 8 * B : bits;
  // Example: 8-bit data in 1 byte gives offset 128 and scale 1/128, so byte 0 gives -1.0 and byte
  // 255 gives 127/128.
  const int64_t offset = N <= 8 ? int64_t(1) << (N - 1) : 0;
  const float scale = 1.0f / float(int64_t(1) << (N - 1));
  const int frameBytes = B * channels;

  unsigned char buf[32768];
  int64_t owed = int64_t(frames) * frameBytes;
  // Bytes of a frame split across reads are kept and moved to the buffer's front: 24-bit stereo
  // frames are 6 bytes, and 32,768 bytes hold 5,461 frames with 2 left over.
  int kept = 0;
  int done = 0;
  bool last = false;
  while (!last && owed > 0) {
    int64_t ask = int64_t(sizeof buf) - kept;
    // When all owed bytes fit in the buffer, this read is the last.
    if (owed <= ask) {
      ask = owed;
      last = true;
    }
    const size_t got = std::fread(buf + kept, 1, size_t(ask), stream);
    if (got == 0) break;
    owed -= int64_t(got);
    const int have = kept + int(got);
    const int whole = have / frameBytes;
    for (int f = 0; f < whole; ++f) {
      const unsigned char* p = buf + size_t(f) * frameBytes;
      float v[2];
      for (int c = 0; c < channels; ++c) {
        uint32_t raw = 0;
        for (int b = 0; b < B; ++b) raw |= uint32_t(p[c * B + b]) << (8 * b);
        int64_t value;
        if (N <= 8 && B == 1) {
          value = int64_t(raw) - offset;
        } else {
          // Two's complement in the container.
          value = B == 4 ? int64_t(int32_t(raw)) : int64_t(int32_t(raw << (32 - 8 * B)) >> (32 - 8 * B));
        }
        // For B = 2 the raw value was shifted up 16 and back, spreading bit 15: raw 0x8000 gives
        // -32768, and times 1/32768 that is -1.0.
        v[c] = float(int32_t(value)) * scale;
      }
      first[done] = v[0];
      if (second) second[done] = channels == 2 ? v[1] : v[0];
      ++done;
    }
    kept = have - whole * frameBytes;
    std::memmove(buf, buf + size_t(whole) * frameBytes, size_t(kept));
    if (got < size_t(ask)) break;  // the stream ended
  }
  return done;
}
