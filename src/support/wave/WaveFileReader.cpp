/*
 * Parses the header of a RIFF wave file at construction, then converts its samples to floats. It
 * reads either the standard WAVE form or a packed form whose data are the words of a PackedArray.
 * Each constructor walks the chunks with FindChunk and FindChunkOf and validates every field
 * before sampleCount is set, so a reader whose header failed keeps -1 and Usable() is false.
 * ReadBlock calls carry on from per-reader progress: frames for the standard form, and unpack
 * cursors or a raw word count for the packed form. The first ReadBlock call also copies the loop
 * data.
 */
#include "support/wave/WaveFileReader.h"

#include "support/log/Log.h"
#include "support/wave/WaveChunks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

// Float samples are read with fread straight into float arrays, so the file's little-endian words
// are only right as floats on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "float samples are read as host-order words");

namespace {

// Words per channel that one read pass of the packed form takes.
constexpr int kBlockWords = 4096;

// The PCM sub-format GUID of an EXTENSIBLE fmt chunk, as stored.
constexpr unsigned char kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Loop points that lie outside the samples are dropped.
void CheckLoop(int sampleCount, int* loopStart, int* loopEnd) {
  // A start equal to sampleCount is kept. With 1000 samples, a start of 1001 becomes -1.
  if (*loopStart > sampleCount) *loopStart = -1;
  // The end is dropped whenever it lies past the samples or the start was dropped or never set, so
  // an end on its own never survives.
  if (*loopEnd > sampleCount || *loopStart < 0) *loopEnd = -1;
}

}  // namespace

// Bytes per sample come from integer division. 24-bit stereo with 1000 samples gives 1000 x 2 x 3
// = 6000, while 12-bit counts 1 byte per sample.
int64_t WaveFileReader::DataBytes() const {
  return int64_t(sampleCount) * channels * (bitsPerSample / 8);
}

// A null target is ignored. Negative loop points or note mean "not set" and leave the target's
// values, and an end is only copied when it lies after the given start.
void CopyWaveHeaderTo(Farray* t, int bits, int loopStart, int loopEnd, int unityNote) {
  if (!t) return;
  t->sourceBits = bits;
  if (loopStart >= 0) t->loopStart = loopStart;
  if (loopEnd >= 0 && loopEnd > loopStart) t->loopEnd = loopEnd;
  if (unityNote >= 0) t->unityNote = int8_t(unityNote);
}

// ---- standard form ----------------------------------------------------------

StandardWaveFileReader::StandardWaveFileReader(FILE* s) : WaveFileReader(s) {
  // A failed fmt chunk leaves sampleCount at -1.
  if (!ParseFormat()) return;
  // The walk stops at the first data chunk, so smpl or cue chunks after it are never read.
  static const char* const kIds[] = {"data", "smpl", "cue ", nullptr};
  uint32_t declared = 0;
  for (;;) {
    int size = 0;
    const int which = FindChunkOf(stream, kIds, &size, &declared);
    // Not finding a data chunk ends parsing with sampleCount still at -1.
    if (which < 0) {
      LogPrintf("No data chunk found\n");
      return;
    }
    if (which == 0) break;
    if (which == 1) {
      // A smpl loop read first wins over a cue loop, since ReadCueChunk only fills loop points
      // still at -1.
      if (!ReadSmplChunk(stream, size, &loopStart, &loopEnd, &unityNote)) return;
    } else if (!ReadCueChunk(size)) {
      return;
    }
  }
  // blockAlign is at least 1 after ParseFormat. Example: a declared 1000 bytes at blockAlign 4
  // gives 250 frames; with only 600 bytes left in the file it becomes 150.
  int64_t frames = int64_t(declared) / blockAlign;
  // A file that ends inside its data gives the frames it holds; none are
  // promised (or allocated) beyond them.
  const int64_t remaining = RemainingBytes(stream);
  if (remaining >= 0) frames = std::min(frames, remaining / blockAlign);
  // Loop points are checked against the declared length, not the cut-off one, and both lengths are
  // capped at INT32_MAX for the int fields.
  CheckLoop(int(std::min<int64_t>(int64_t(declared) / blockAlign, INT32_MAX)), &loopStart, &loopEnd);
  sampleCount = int(std::min<int64_t>(frames, INT32_MAX));
}

// Reads the 16 fixed bytes of the fmt chunk in file order (tag, channels, rate, byte rate, block
// align, bits), refusing on any failed read. It then reads the EXTENSIBLE tail and skips whatever
// is left, so the stream stands on the next chunk header.
bool StandardWaveFileReader::ParseFormat() {
  const int size = FindChunk(stream, "fmt ");
  if (size == 0) {
    LogPrintf("No 'fmt ' found\n");
    return false;
  }
  uint16_t tag = 0, ch = 0, align = 0, bits = 0;
  uint32_t rate = 0, bytes = 0;
  if (!ReadU16(stream, &tag)) {
    LogPrintf("Couldn\t read format\n");
    return false;
  }
  // Standard format tags: 1 is integer PCM, 3 is IEEE float and 0xFFFE is EXTENSIBLE. Only mono
  // and stereo pass the next check.
  if (tag != 1 && tag != 3 && tag != 0xFFFE) {
    LogPrintf("Not PCM but %d\n", tag);
    return false;
  }
  if (!ReadU16(stream, &ch)) {
    LogPrintf("Couldnt read nr of channels\n");
    return false;
  }
  if (ch == 0 || ch > 2) {
    LogPrintf("Nr of channels %d ??\n", ch);
    return false;
  }
  channels = ch;
  if (!ReadU32(stream, &rate)) {
    LogPrintf("Couldnt read samplerate\n");
    return false;
  }
  if (!ReadU32(stream, &bytes)) {
    LogPrintf("Couldnt read byterate\n");
    return false;
  }
  if (!ReadU16(stream, &align)) {
    LogPrintf("Couldnt read bytes/sample\n");
    return false;
  }
  if (!ReadU16(stream, &bits)) {
    LogPrintf("Couldnt read bits/sample\n");
    return false;
  }
  // The size is checked after the reads, so a chunk shorter than 16 bytes is refused even when its
  // fields could be read.
  if (size < 16) {
    LogPrintf("fmt chunk size too small %d\n", size);
    return false;
  }
  byteRate = int(bytes);
  blockAlign = align;
  bitsPerSample = bits;
  // Float data must be 32-bit with exactly 4 bytes per channel, because Convert reads whole
  // floats.
  if (tag == 3) {
    isFloat = 1;
    if (bits != 32 || align != 4 * ch) {
      LogPrintf("Non 32-bit IEEE %d %d %d\n", bits, ch, align);
      return false;
    }
  }
  // Frames of whole samples of 1 to 4 bytes, with at most as many significant
  // bits as the container holds, at a rate that fits an int.
  bytesPerSample = channels ? blockAlign / channels : 0;
  // Example: 16-bit stereo with blockAlign 4 gives 2 bytes per sample and passes. blockAlign 3 in
  // stereo gives 1 byte, and 1 x 2 is not 3, so it is refused. 24 bits in 2 bytes exceeds 16 and
  // is refused.
  if (bytesPerSample < 1 || bytesPerSample > 4 || blockAlign != bytesPerSample * channels || bits < 1 ||
      bits > 8 * bytesPerSample || rate == 0 || rate > 0x7FFFFFFFu) {
    LogPrintf("Unsupported format %d %d %d %u\n", channels, blockAlign, bits, rate);
    return false;
  }
  sampleRate = int(rate);
  // rest counts the fmt bytes still unread after the 16 fixed ones. An EXTENSIBLE tag with a
  // 16-byte chunk is read as plain PCM.
  int64_t rest = int64_t(size) - 16;
  if (tag == 0xFFFE && size > 16) {
    uint16_t cbSize = 0, valid = 0;
    if (!ReadU16(stream, &cbSize)) {
      LogPrintf("Couldnt read cbsize\n");
      return false;
    }
    // cbSize must fit after its own 2 bytes (size - 18) and cover the 22 standard bytes: valid
    // bits, channel mask and sub-format GUID.
    if (int(cbSize) > size - 18) {
      LogPrintf("cbsize %d larger than fmt_len %d\n", cbSize, size - 18);
      return false;
    }
    if (cbSize < 22) {
      LogPrintf("cbsize %d smaller than standardized 22\n", cbSize);
      return false;
    }
    if (!ReadU16(stream, &valid)) {
      LogPrintf("Couldnt read wValidBitsPerSample\n");
      return false;
    }
    SkipBytes(stream, 4);  // channel mask
    unsigned char guid[16];
    // A byte cut off by end of file becomes 0, so a short GUID fails the comparison below.
    for (unsigned char& g : guid) {
      const int c = std::getc(stream);
      g = c == EOF ? 0 : (unsigned char)c;
    }
    if (std::memcmp(guid, kPcmGuid, 16) != 0) {
      LogPrintf("Unsupported EXTENSIBLE format: ");
      for (unsigned char g : guid) LogPrintf(" %d", g);
      LogPrintf("\n");
      return false;
    }
    // Consumed so far: 16 fixed + cbSize 2 + valid bits 2 + mask 4 + GUID 16 = 40. Any cbSize
    // bytes beyond 22 are skipped below.
    rest = int64_t(size) - 40;
  }
  // RIFF chunks are padded to an even length, so an odd remainder skips one byte more: 3 left
  // skips 4.
  if (rest > 0) SkipBytes(stream, rest + (rest & 1));
  return true;
}

// Reads a cue chunk's point count and at most the first two 24-byte points, taking the last 4-byte
// field of each as a sample offset. The first point sets loopStart and the second sets loopEnd,
// each only when not already set.
bool StandardWaveFileReader::ReadCueChunk(int size) {
  if (size < 4) {
    LogPrintf("cue chunk size too small %d\n", size);
    return false;
  }
  uint32_t points = 0;
  if (!ReadU32(stream, &points)) {
    LogPrintf("Couldnt read nr points in cue chunk\n");
    return false;
  }
  // Only points that lie inside the chunk are read.
  const int fit = (size - 4) / 24;
  const int wanted = int(std::min<uint32_t>(points, 2u));
  const int n = std::min(wanted, fit);
  for (int i = 0; i < n; ++i) {
    SkipBytes(stream, 20);
    uint32_t offset = 0;
    if (!ReadU32(stream, &offset)) {
      LogPrintf("Couldnt read cue position in cue chunk point %d\n", i);
      return false;
    }
    // Offsets of 2^31 and above turn negative and are skipped.
    const int value = int32_t(offset);
    if (value < 0) continue;
    if (i == 0) {
      if (loopStart < 0) loopStart = value;
    } else if (loopEnd < 0 && loopStart >= 0 && loopStart < value) {
      loopEnd = value;
    }
  }
  // Skips the unread points and any bytes after them, leaving the stream at the chunk's end.
  SkipBytes(stream, int64_t(size) - 4 - 24 * int64_t(n));
  return true;
}

// Integer PCM goes to ReadPCMToFloat. 32-bit float mono is read directly into first; stereo is
// read in passes of up to 4096 interleaved frames and split into the two outputs. A null second
// drops the right channel, while mono is copied into second.
int StandardWaveFileReader::Convert(float* first, float* second, int n) {
  if (n <= 0) return 0;
  if (!isFloat) return ReadPCMToFloat(first, second, stream, bytesPerSample, bitsPerSample, channels, n);
  if (channels == 1) {
    const int got = int(std::fread(first, sizeof(float), size_t(n), stream));
    if (second) std::memcpy(second, first, size_t(got) * sizeof(float));
    return got;
  }
  float buf[8192];
  int done = 0;
  while (done < n) {
    const int piece = std::min(n - done, 4096);
    // fread counts whole 8-byte frames, so a trailing half frame is never delivered, and a short
    // pass ends the loop.
    const int frames = int(std::fread(buf, 2 * sizeof(float), size_t(piece), stream));
    if (frames == 0) break;
    for (int i = 0; i < frames; ++i) {
      first[done + i] = buf[2 * i];
      if (second) second[done + i] = buf[2 * i + 1];
    }
    done += frames;
    if (frames < piece) break;
  }
  return done;
}

// Continues at position in both the stream and the arrays, so successive calls fill the arrays in
// order. The header data go to the arrays only while position is still 0.
int StandardWaveFileReader::ReadBlock(Farray* first, Farray* second, int count) {
  if (!Usable() || !first || !first->data) return 0;
  // A second array without sample storage is treated as absent rather than failing the call.
  if (second && !second->data) second = nullptr;
  if (position == 0) {
    CopyWaveHeaderTo(first, bitsPerSample, loopStart, loopEnd, unityNote);
    CopyWaveHeaderTo(second, bitsPerSample, loopStart, loopEnd, unityNote);
  }
  // Example: sampleCount 1000, position 900, count 256 and first->length 950 give n = min(100, 50)
  // = 50.
  int n = std::min(count, sampleCount - position);
  // Never past the end of the arrays given.
  n = std::min(n, first->length - position);
  if (second) n = std::min(n, second->length - position);
  if (n <= 0) return 0;
  const int got = Convert(first->data + position, second ? second->data + position : nullptr, n);
  // Advances by the frames actually converted, so after a short read the next call starts where
  // the data stopped.
  position += got;
  return got;
}

// Converts from the stream's current position into the buffers' first elements and leaves position
// unchanged.
int StandardWaveFileReader::ReadAll(float* first, float* second, int count) {
  if (!Usable() || !first) return 0;
  return Convert(first, second, std::min(count, sampleCount));
}

// ---- packed form --------------------------------------------------------------

PackedWaveFileReader::PackedWaveFileReader(FILE* s, int keep) : WaveFileReader(s), keepPacking(keep) {
  // ParseHeader sets sampleCount only on success; failure forces -1 so Usable() is false.
  if (!ParseHeader()) sampleCount = -1;
}

PackedWaveFileReader::~PackedWaveFileReader() { layout.Clear(); }

// Reads the 20-byte fixed fmt body (mode u16, channels u16, rate u32, bits u16, segment count u16,
// samples u32, words per channel u32) and a 12-byte entry per segment. It validates the layout,
// then finds the data chunk and checks that both the chunk and the file hold every word.
bool PackedWaveFileReader::ParseHeader() {
  const int size = FindChunk(stream, "fmt ");
  if (size == 0) {
    ErrLog("No 'fmt ' found\n");
    return false;
  }
  uint16_t m = 0, ch = 0, bits = 0, segs = 0;
  uint32_t rate = 0, samples = 0, words = 0;
  if (!ReadU16(stream, &m)) {
    ErrLog("Couldn't read mode\n");
    return false;
  }
  mode = m;
  if (!ReadU16(stream, &ch)) {
    ErrLog("Couldnt read nr of channels\n");
    return false;
  }
  if (ch == 0 || ch > 2) {
    LogPrintf("Nr of channels %d ??\n", ch);
    ErrLog("%s", "");
    return false;
  }
  channels = ch;
  if (!ReadU32(stream, &rate)) {
    ErrLog("Couldnt read samplerate\n");
    return false;
  }
  if (!ReadU16(stream, &bits)) {
    ErrLog("Couldnt read bit depth\n");
    return false;
  }
  if (!ReadU16(stream, &segs)) {
    ErrLog("Couldnt read nr_delims\n");
    return false;
  }
  if (!ReadU32(stream, &samples)) {
    ErrLog("Couldnt read nr samples\n");
    return false;
  }
  if (!ReadU32(stream, &words)) {
    ErrLog("Couldnt read nr raw length\n");
    return false;
  }
  segments = segs;
  bitsPerSample = bits;
  // The fmt size must be exactly 20 + 12 per segment, so 3 segments need 56. words is capped at
  // 0x1FFFFFFF so that words x 4 fits an int. Bits 2 to 7 of the mode must be clear.
  if (size != 20 + 12 * int(segs) || rate == 0 || rate > 0x7FFFFFFFu || bits < 1 || bits > 24 ||
      samples < 1 || samples > 0x7FFFFFFFu || words > 0x1FFFFFFFu || (m & 0xFC) != 0) {
    ErrLog("Bad packed wave header %d %d %u %d %u %u\n", size, m, rate, bits, samples, words);
    return false;
  }
  sampleRate = int(rate);
  if (!layout.ResizeSegments(segs)) return false;
  // Segment entries come in the writer's order: end, first word, bits.
  for (int i = 0; i < segs; ++i) {
    uint32_t v[3] = {};
    for (uint32_t& x : v)
      if (!ReadU32(stream, &x)) {
        ErrLog("Packed wave segment table cut short\n");
        return false;
      }
    layout.delims[i] = Delim{int32_t(v[0]), int32_t(v[1]), int32_t(v[2])};
  }
  layout.bits = int16_t(bits);
  layout.flags = int16_t(m & 0xFF);
  layout.byteSize = int(words) * 4;
  // The segments are checked against the sample and word counts before any of them is used to
  // index data.
  if (!layout.IsValidLayout(int(samples), int(words))) {
    ErrLog("Packed wave layout does not match its samples\n");
    return false;
  }

  // Unlike the standard form, cue chunks are not consulted; smpl chunks before the data still give
  // loop points.
  static const char* const kIds[] = {"data", "smpl", nullptr};
  bool haveData = false;
  for (;;) {
    int chunk = 0;
    uint32_t declared = 0;
    const int which = FindChunkOf(stream, kIds, &chunk, &declared);
    if (which < 0) break;
    if (which == 1) {
      if (!ReadSmplChunk(stream, chunk, &loopStart, &loopEnd, &unityNote)) return false;
      continue;
    }
    dataSize = declared;
    haveData = true;
    break;
  }
  if (!haveData) {
    LogPrintf("No data chunk found\n");
    return false;
  }
  // Every word the layout promises must be in the data chunk and in the file.
  const int64_t needed = int64_t(words) * 4 * channels;
  const int64_t remaining = RemainingBytes(stream);
  if (dataSize < needed || (remaining >= 0 && remaining < needed)) {
    ErrLog("Packed wave data cut short %lld %lld\n", (long long)needed, (long long)dataSize);
    return false;
  }
  sampleCount = int(samples);
  CheckLoop(sampleCount, &loopStart, &loopEnd);
  return true;
}

// Each channel stores byteSize bytes of words, whatever the sample depth.
int64_t PackedWaveFileReader::DataBytes() const { return int64_t(layout.byteSize) * channels; }

// Unpacks count samples per channel, starting at the sample cursors[0] stands on. start is the
// next sample and before is the number of words per channel already consumed, taken from
// IntsNeeded(start - 1). Each pass reads the interleaved words for up to kBlockWords more samples.
// It splits out one channel at a time, attaches the words at word offset before, and lets Unpack
// advance that channel's cursor.
int PackedWaveFileReader::DecodeBlocks(float* first, float* second, int count) {
  float* out[2] = {first, second};
  std::vector<uint32_t> interleaved(size_t(kBlockWords) * channels);
  std::vector<uint32_t> one(size_t(kBlockWords) + 1, 0);  // + the read-ahead word
  int start = cursors[0].next;
  int before = layout.IntsNeeded(start - 1);
  int done = 0;
  while (done < count) {
    int k = std::min(count - done, kBlockWords);
    // Words per channel that samples start ... start + k - 1 need beyond those already read,
    // clamped to one buffer.
    int perChannel = layout.IntsNeeded(start + k - 1) - before;
    perChannel = std::clamp(perChannel, 0, kBlockWords);
    const size_t want = size_t(perChannel) * channels;
    const size_t got = std::fread(interleaved.data(), sizeof(uint32_t), want, stream);
    bool lastPass = false;
    // On a short read only whole frames of words count, and k shrinks to the samples those words
    // fully hold. Fewer than one sample ends decoding.
    if (got < want) {
      perChannel = int(got) / channels;
      k = layout.SamplesInWords(before + perChannel) - start;
      lastPass = true;
      if (k < 1) break;
      k = std::min(k, count - done);
    }
    for (int j = 0; j < channels; ++j) {
      if (!out[j]) continue;
      for (int i = 0; i < perChannel; ++i) one[size_t(i)] = interleaved[size_t(i) * channels + j];
      // Unpacking reads one word ahead, so the word after the last real one is zeroed rather than
      // left over from the previous pass or channel.
      one[size_t(perChannel)] = 0;
      // The words stand in the layout as if starting at word before, so Unpack can address them
      // with absolute sample numbers.
      layout.AttachWords(one.data(), before, perChannel + 1);
      layout.Unpack(out[j] + done, start, k, &cursors[j]);
    }
    // Detached after each pass, so the layout never points into a buffer once it is refilled or
    // freed.
    layout.DetachWords();
    done += k;
    start += k;
    before += perChannel;
    if (lastPass) break;
  }
  layout.DetachWords();
  // Both cursors stand at the same sample, also for a channel not wanted.
  cursors[0].next = cursors[1].next = start;
  return done;
}

// Copies the file's words, unconverted, into the arrays' packed storage at index wordsRead until
// the words covering samples up to position + n - 1 are in. A short read cuts end to the samples
// the words fully hold.
int PackedWaveFileReader::ReadRawWords(Farray* first, Farray* second, int n) {
  Farray* target[2] = {first, channels == 2 ? second : nullptr};
  std::vector<uint32_t> buf(size_t(kBlockWords) * channels);
  int end = position + n;
  // Example: if IntsNeeded(end - 1) gives 300 and 120 words are already in, up to 180 more words
  // per channel are read.
  const int needed = layout.IntsNeeded(end - 1);
  const int startWords = wordsRead;
  while (wordsRead < needed) {
    int k = std::min(needed - wordsRead, kBlockWords);
    const size_t want = size_t(k) * channels;
    const size_t got = std::fread(buf.data(), sizeof(uint32_t), want, stream);
    bool lastPass = false;
    if (got < want) {
      k = int(got) / channels;
      end = std::min(end, layout.SamplesInWords(wordsRead + k));
      lastPass = true;
    }
    for (int j = 0; j < 2; ++j) {
      if (!target[j]) continue;
      for (int i = 0; i < k; ++i) target[j]->packed.words[wordsRead + i] = buf[size_t(i) * channels + j];
    }
    wordsRead += k;
    if (lastPass) break;
  }
  // With one channel in the file, target[1] is null, so second gets a copy of the words just read.
  if (channels == 1 && second)
    std::memcpy(second->packed.words + startWords, first->packed.words + startWords,
                size_t(wordsRead - startWords) * sizeof(uint32_t));
  // delivered is 0 when a cut-off read holds no further whole sample; position never moves back.
  const int delivered = std::max(0, end - position);
  position = std::max(position, end);
  return delivered;
}

// Decodes into float arrays when first has sample storage; otherwise it copies raw words into
// packed storage laid out like the file. delivered is the progress of the path in use: the unpack
// cursor when decoding, position for raw words.
int PackedWaveFileReader::ReadBlock(Farray* first, Farray* second, int count) {
  if (!Usable() || !first) return 0;
  const int delivered = first->data ? cursors[0].next : position;
  int n = std::min(count, sampleCount - delivered);
  // The first call, even one asking for no samples, decides whether the arrays take over the
  // file's layout and copies the header data.
  if (!started_) {
    started_ = true;
    const int wanted = first->packed.flags;
    // Adopting happens when first asks for the file's exact mode, or when keepPacking is set and
    // the file is packed. In both cases first's source depth must be unknown (0) or at least the
    // file's.
    const bool mayAdopt = wanted == mode || (keepPacking && (mode & PACK_PACKED));
    if (mayAdopt && (first->sourceBits == 0 || first->sourceBits >= bitsPerSample)) {
      if (!first->AdoptPackedLayout(layout)) return 0;
      if (second && !second->AdoptPackedLayout(layout)) return 0;
    }
    for (Farray* t : {first, second}) {
      if (!t) continue;
      if (!t->packed.words) t->packed.flags = int16_t(mode & 0xFF);
      CopyWaveHeaderTo(t, bitsPerSample, loopStart, loopEnd, unityNote);
    }
  }
  if (n <= 0) return 0;
  if (first->data) {
    if (second && !second->data) second = nullptr;
    n = std::min(n, first->length - delivered);
    if (second) n = std::min(n, second->length - delivered);
    if (n <= 0) return 0;
    float* b = second ? second->data + delivered : nullptr;
    const int got = DecodeBlocks(first->data + delivered, channels == 2 ? b : nullptr, n);
    // Mono data are decoded once and copied into second.
    if (channels == 1 && b) std::memcpy(b, first->data + delivered, size_t(got) * sizeof(float));
    return got;
  }
  // Raw mode: only into storage laid out like the file.
  auto fits = [this](const Farray* t) {
    // Raw copying indexes packed.words by file word numbers. The target therefore needs words, no
    // float data, and the file's byte size and segment count.
    return t && !t->data && t->packed.words && t->packed.byteSize == layout.byteSize &&
           t->packed.nrDelims == layout.nrDelims;
  };
  if (!fits(first)) return 0;
  if (second && !fits(second)) second = nullptr;
  return ReadRawWords(first, second, n);
}

// Decodes from the sample cursors[0] stands on into the buffers' first elements, copying mono data
// into second.
int PackedWaveFileReader::ReadAll(float* first, float* second, int count) {
  if (!Usable() || !first) return 0;
  const int n = std::min(count, sampleCount);
  const int got = DecodeBlocks(first, channels == 2 ? second : nullptr, n);
  if (channels == 1 && second) std::memcpy(second, first, size_t(got) * sizeof(float));
  return got;
}
