// Whether an ELF shared object exports a VST 2.x entry ("VSTPluginMain", or
// the older "main_macho" and "main", as the loader takes them) as a defined
// dynamic symbol, read from the file without
// loading it: nothing is mapped for execution and no code of it runs.
// Nothing read from the file is trusted: every offset, count and size is
// checked against the file's size and fixed caps, so a damaged or hostile
// file gives false, never a read outside it. Any thread; no shared state.
#pragma once

#include <cstddef>
#include <string>

// True when `file` is a regular file holding an ELF shared object (32- or
// 64-bit, little-endian) whose dynamic symbol table defines a VST entry.
// Only a regular file is opened (see OpenRegularFile): a FIFO or a device
// named like a plug-in is never opened, and never holds the caller up.
bool HasVstEntry(const std::string& file);

// The same for an ELF image held in memory (`size` bytes at `data`).
bool ImageHasVstEntry(const unsigned char* data, std::size_t size);
