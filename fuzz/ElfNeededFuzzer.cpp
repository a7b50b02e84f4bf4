// Feeds arbitrary bytes to the reader of an ELF file's needed libraries, the
// check that keeps GTK 2 plug-ins out of the process.
#include "platform/ElfNeeded.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)ParseElfNeededLibraries(data, size);
    return 0;
}
