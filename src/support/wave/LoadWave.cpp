/*
 * Turns a RIFF stream into float sample arrays. MakeReader reads the RIFF header and picks a
 * standard or packed reader by form. LoadWave sizes one or two Farray objects from that reader and
 * fills them with ReadBlock; in header-only mode it reads only a scratch block for Analyse. It
 * then optionally packs the arrays to at most 24 bits and hands them out, possibly swapped.
 * Analyse takes the peak of the first 4,096 samples and the energy up to the end of the attack.
 * LoadWaveFile wraps this around fopen with one delayed retry.
 */
#include "support/wave/LoadWave.h"

#include "support/log/Log.h"
#include "support/wave/WaveChunks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Set after one failed retry; never cleared.
bool giveUpOpening = false;

// Also the length of LoadWave's first read in header-only analysis.
constexpr int kAnalyseBlock = 4096;

// Steps 1-3 shared by LoadWave and OpenWaveFileReader: the RIFF header and the
// reader of its form (which may still be unusable).
WaveFileReader* MakeReader(FILE* stream, int keepPacking) {
  if (FindChunk(stream, "RIFF") == 0) {
    LogPrintf("No RIFF found\n");
    return nullptr;
  }
  unsigned char form[4];
  if (std::fread(form, 1, 4, stream) != 4) {
    LogPrintf("No RIFF Form found\n");
    return nullptr;
  }
  // A nothrow allocation: out of memory gives null here with no message.
  if (std::memcmp(form, "WAVE", 4) == 0) return new (std::nothrow) StandardWaveFileReader(stream);
  if (std::memcmp(form, "qfpw", 4) == 0) return new (std::nothrow) PackedWaveFileReader(stream, keepPacking);
  LogPrintf("Form is not WAVE. '%c%c%c%c'\n", form[0], form[1], form[2], form[3]);
  return nullptr;
}

// Peak of the first 4,096 samples and the attack energy: the sum of squares
// up to the first sample whose 10 ms smoothed power falls below 2 % of the
// highest so far. In header-only mode the scratch array is filled block by
// block as the walk goes.
void Analyse(Farray* first, Farray* scratch, WaveFileReader* reader, int delivered, bool headerOnly) {
  const int total = headerOnly ? reader->sampleCount : delivered;
  float buffer[kAnalyseBlock];
  UnpackCursor cursor;
  // Float data is read in place; an array without it is unpacked block by block into the local
  // buffer, one cursor carrying the position.
  auto block = [&](int at, int n) -> const float* {
    if (scratch->data) return scratch->data + at;
    scratch->packed.Unpack(buffer, at, n, &cursor);
    return buffer;
  };
  double peak = 0.0;
  const int firstBlock = std::min(delivered, kAnalyseBlock);
  if (firstBlock > 0) {
    const float* x = block(0, firstBlock);
    for (int i = 0; i < firstBlock; ++i) peak = std::max(peak, std::fabs(double(x[i])));
  }
  first->peak = float(peak);

  // alpha gives the smoother a 10 ms time constant: at 44,100 Hz alpha = 1/441, so s follows the
  // power over about 441 samples.
  const double alpha = 1.0 / (0.01 * double(reader->sampleRate));
  double s = 0.0, M = 0.0, E = 0.0;
  bool stop = false;
  for (int at = 0; at < total && !stop; at += kAnalyseBlock) {
    int n = std::min(kAnalyseBlock, total - at);
    if (headerOnly) {
      if (at == 0) {
        // LoadWave already read the first block; only its delivered samples exist.
        n = std::min(n, delivered);
      } else {
        n = reader->ReadBlock(scratch, nullptr, n);
      }
      if (n <= 0) break;
    }
    const float* x = block(at, n);
    for (int i = 0; i < n; ++i) {
      const double v = double(x[i]) * double(x[i]);
      E += v;
      s = alpha * v + (1.0 - alpha) * s;
      M = std::max(M, s);
      // M is the highest smoothed power so far; falling below 2 % of it marks the end of the
      // attack, and the stopping sample is still counted in E.
      if (M != 0.0 && s / M < 0.02) {
        stop = true;
        break;
      }
    }
  }
  first->energy = float(E);
}

}  // namespace

WaveFileReader* OpenWaveFileReader(FILE* stream, int keepPacking) {
  WaveFileReader* reader = MakeReader(stream, keepPacking);
  // Only usable readers leave this function; an unusable one is deleted here.
  if (reader && !reader->Usable()) {
    delete reader;
    return nullptr;
  }
  return reader;
}

Farray* LoadWave(FILE* stream, Farray** secondOut, int flags, int packBits) {
  std::unique_ptr<WaveFileReader> reader(MakeReader(stream, flags & WAVE_KEEP_PACKING));
  if (!reader || !reader->Usable()) return nullptr;
  const int count = reader->sampleCount;
  const bool headerOnly = (flags & WAVE_HEADER_ONLY) != 0;
  const bool analyse = (flags & WAVE_ANALYSE) != 0;

  std::unique_ptr<Farray> first, second, scratchOwned;
  Farray* scratch = nullptr;
  int delivered = 0;
  if (headerOnly) {
    // This array only carries length and rate and takes no samples, so its data is not checked.
    first.reset(new (std::nothrow) Farray(count, reader->sampleRate, 0));
    if (!first) return nullptr;
    if (analyse) {
      scratchOwned.reset(new (std::nothrow) Farray(count, reader->sampleRate, 1));
      if (!scratchOwned || !scratchOwned->data) return nullptr;
      scratch = scratchOwned.get();
      // Only the first block is read now; Analyse reads the rest itself.
      delivered = reader->ReadBlock(scratch, nullptr, kAnalyseBlock);
    }
  } else {
    first.reset(new (std::nothrow) Farray(count, reader->sampleRate, 1));
    if (!first || !first->data) return nullptr;  // failed allocation: no array
    first->sourceBits = packBits;
    if (!first->packed.words) first->packed.flags = int16_t(flags & WAVE_PACK_MASK);
    // Example: a mono file under WAVE_NO_MONO_COPY gets no second array, so *secondOut becomes
    // null.
    if (secondOut && (!(flags & WAVE_NO_MONO_COPY) || reader->channels == 2)) {
      second.reset(new (std::nothrow) Farray(count, reader->sampleRate, 1));
      if (!second || !second->data) return nullptr;
      second->sourceBits = packBits;
      if (!second->packed.words) second->packed.flags = int16_t(flags & WAVE_PACK_MASK);
    }
    delivered = reader->ReadBlock(first.get(), second.get(), count);
    // A short read trims both arrays to what arrived, so their length never counts unread samples.
    if (delivered != count) {
      first->length = delivered;
      if (second) second->length = delivered;
    }
    scratch = first.get();
  }

  if (analyse) Analyse(first.get(), scratch, reader.get(), delivered, headerOnly);
  // The header-only scratch is freed before packing and return.
  scratchOwned.reset();

  if (!headerOnly && ((flags & WAVE_PACK) || (first->packed.flags & PACK_PACKED))) {
    const int fileBits = reader->bitsPerSample;
    // Packed storage holds at most 24 bits: a 32-bit file packs at 24, the
    // finest depth it has.
    const int bits = std::min(packBits != 0 && packBits <= fileBits ? packBits : fileBits, 24);
    const int ownFlags = first->packed.flags;
    // A packed file under WAVE_KEEP_PACKING keeps its own packing flags; otherwise the caller's
    // flag word is used.
    const int packFlags = (flags & WAVE_KEEP_PACKING) && (ownFlags & PACK_PACKED) ? ownFlags : flags;
    first->Pack(bits, packFlags);
    if (second) second->Pack(bits, packFlags);
    // The key table is built only when the two words together ask for both random access and delta
    // coding.
    if (((packFlags | flags) & (WAVE_RANDOM_ACCESS | PACK_DELTA)) == (WAVE_RANDOM_ACCESS | PACK_DELTA)) {
      first->BuildRandomAccess();
      if (second) second->BuildRandomAccess();
    }
  }
  // The reader is destroyed here, but the stream stays open for the caller.
  reader.reset();

  if (secondOut) *secondOut = second.get();
  if ((flags & WAVE_SWAP_CHANNELS) && second) {
    Farray* result = second.release();
    // second exists only when secondOut was given, so the first array always has somewhere to go.
    if (secondOut) *secondOut = first.release();
    return result;
  }
  // Ownership of the second array passes to the caller through *secondOut.
  second.release();
  return first.release();
}

Farray* LoadWaveFile(const char* path, Farray** second, int flags, int packBits) {
  if (!path) return nullptr;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    if (giveUpOpening) return nullptr;
    // The retry blocks the calling thread for a full second.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    f = std::fopen(path, "r");
    if (!f) {
      giveUpOpening = true;
      return nullptr;
    }
  }
  Farray* result = LoadWave(f, second, flags, packBits);
  std::fclose(f);
  return result;
}
