// Opens arbitrary bytes as a sample bank, walks its whole index and loads
// the waves it points at: the walk must stay inside the index chunk and
// every offset inside the data chunk.
#include "support/wave/BankFileReader.h"

#include "FuzzInputFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = FuzzInputPath("bank");
    if (!WriteFuzzInput(path, data, size))
        return 0;

    BankFileReader reader(path.c_str());
    if (reader.Stream() == nullptr)
        return 0;
    long start = std::ftell(reader.Stream());
    if (!reader.ReadIndex())
        return 0;
    for (int i = 0; i < reader.NameCount(); ++i)
        reader.NameAt(i);
    std::vector<int32_t> offsets;
    int steps = 0;
    // Every call consumes index bytes, so the walk is bounded by the chunk;
    // the step count only keeps a run short.
    while (reader.NextArticulation() != nullptr && ++steps < 10000) {
        for (int mic = reader.NextMic(); mic >= 0 && ++steps < 10000; mic = reader.NextMic()) {
            while (const BankVelocityEntry* entry = reader.NextVelocityLayer()) {
                if (offsets.size() < 8)
                    offsets.push_back(entry->sampleOffset);
                if (++steps >= 10000)
                    break;
            }
        }
    }
    // The data chunk may come before or after the index.
    std::fseek(reader.Stream(), reader.IndexEnd(), SEEK_SET);
    if (reader.FindData() == 0) {
        std::fseek(reader.Stream(), start, SEEK_SET);
        reader.FindData();
    }
    for (int32_t offset : offsets) {
        Farray* second = nullptr;
        std::unique_ptr<Farray> first(reader.LoadSample(offset, 0, &second, 0));
        delete second;
    }
    return 0;
}
