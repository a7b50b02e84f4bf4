// The libraries an ELF shared object names as needed (DT_NEEDED of its own
// dynamic section, found through the program headers as the dynamic loader
// finds it), read without loading the file. Nothing read from the file is
// trusted: every offset, count and length is checked against the file's
// size and against fixed caps, so a damaged or hostile file gives a short
// or empty list, never a read outside it. Any thread; no shared state.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The needed libraries of the ELF file `file`, in the order the file lists
// them; empty when it is missing, not ELF, or has no dynamic section.
std::vector<std::string> ReadElfNeededLibraries(const std::string& file);

// The same for an ELF image held in memory (`size` bytes at `data`).
std::vector<std::string> ParseElfNeededLibraries(const unsigned char* data, std::size_t size);
