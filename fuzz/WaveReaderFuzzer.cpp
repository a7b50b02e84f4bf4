// Feeds arbitrary bytes to the wave readers. The first two bytes choose how
// the file is loaded (LoadWave's flag word, the packing depth, whether a second
// array is wanted); the rest is the file.

#include "support/wave/LoadWave.h"
#include "support/wave/WaveFileReader.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t a = data[0], b = data[1];
  int flags = a & 0x03;
  if (a & 0x04) flags |= WAVE_HEADER_ONLY;
  if (a & 0x08) flags |= WAVE_NO_MONO_COPY;
  if (a & 0x10) flags |= WAVE_PACK;
  if (a & 0x20) flags |= WAVE_ANALYSE;
  if (a & 0x40) flags |= WAVE_RANDOM_ACCESS;
  if (a & 0x80) flags |= WAVE_KEEP_PACKING;
  if (b & 0x40) flags |= WAVE_SWAP_CHANNELS;
  const int packBits = b % 25;
  const bool wantSecond = (b & 0x80) != 0;

  std::vector<uint8_t> file(data + 2, data + size);
  FILE* f = fmemopen(file.data(), file.size(), "r");
  if (!f) return 0;
  Farray* second = nullptr;
  std::unique_ptr<Farray> first(LoadWave(f, wantSecond ? &second : nullptr, flags, packBits));
  std::unique_ptr<Farray> secondOwned(second);
  if (first && first->HoldsPackedOnly() && first->length > 0) {
    // Decode what was delivered packed, from a few starts.
    std::vector<float> out(static_cast<size_t>(first->length));
    UnpackCursor c;
    first->packed.Unpack(out.data(), 0, first->length, &c);
    first->packed.Unpack(out.data(), first->length / 2, first->length - first->length / 2, nullptr);
  }

  // The reader on its own, through ReadAll.
  std::rewind(f);
  std::unique_ptr<WaveFileReader> reader(OpenWaveFileReader(f, a & 0x80));
  if (reader && reader->sampleCount <= (1 << 20)) {
    std::vector<float> l(static_cast<size_t>(reader->sampleCount)), r(l.size());
    reader->ReadAll(l.data(), r.data(), reader->sampleCount);
  }
  reader.reset();
  std::fclose(f);
  return 0;
}
