// The libraries an ELF shared object names as needed (DT_NEEDED of its own
// dynamic section, found through the program headers as the dynamic loader
// finds it), the folders it tells the loader to look in (DT_RUNPATH,
// DT_RPATH) and whether it has the tables an export needs, read without
// loading the file. Nothing read from the file is
// trusted: every offset, count and length is checked against the file's
// size and against fixed caps, so a damaged or hostile file gives a short
// or empty list, never a read outside it. Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What is read of an ELF file before it is loaded.
struct ElfFileFacts {
    bool is64 = false;           // ELFCLASS64
    std::uint16_t machine = 0;   // e_machine
    std::vector<std::string> needed;
    // The text of each DT_RUNPATH entry and of each DT_RPATH entry (folders
    // separated by ':'), in file order; one whose text cannot be read is
    // empty. The loader ignores DT_RPATH in an object with a DT_RUNPATH.
    std::vector<std::string> runPaths;
    std::vector<std::string> rPaths;
    // The dynamic section names a symbol table (DT_SYMTAB), a string table
    // (DT_STRTAB) and a hash table (DT_HASH or DT_GNU_HASH). A file without
    // them exports nothing, so it holds no plug-in entry; the dynamic loader
    // is not made for such a file and may crash on it.
    bool hasSymbolTables = false;
    // Which file was read, as it was then (st_dev, st_ino, st_ctim of the
    // descriptor).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
};

// All search path entries of `facts` (DT_RUNPATH, then DT_RPATH).
std::vector<std::string> AllSearchPaths(const ElfFileFacts& facts);

// The header, the needed libraries and the search paths of the ELF file
// `file`, read through one descriptor, so that all describe the same file.
// `file` should be resolved (see ResolvePath): it is opened only when it is
// a regular file and not a link (O_NOFOLLOW), without blocking, so that a
// FIFO, a terminal or another device is never opened at all. Nothing when
// it is missing, a link, not a regular file, or not ELF (a short or foreign
// header).
std::optional<ElfFileFacts> ReadElfFile(const std::string& file);

// The needed libraries of the ELF file `file` (read as ReadElfFile reads
// it), in the order the file lists them; empty when it is missing, not a
// regular file, not ELF, or has no dynamic section.
std::vector<std::string> ReadElfNeededLibraries(const std::string& file);

// The same for an ELF image held in memory (`size` bytes at `data`).
std::vector<std::string> ParseElfNeededLibraries(const unsigned char* data, std::size_t size);
