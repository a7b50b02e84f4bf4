// The libraries an ELF shared object tells the dynamic loader to map with
// it and where to look for them, and whether it has the tables an export
// needs, read from its dynamic section as this program's loader (glibc's)
// reads it, without loading the file: the last PT_DYNAMIC, at the place of
// the file its address is loaded from (through a PT_LOAD), up to the first
// DT_NULL whatever its size says. For a library that is opened, not started,
// the loader maps another file for exactly three kinds of entry: DT_NEEDED,
// DT_AUXILIARY and DT_FILTER (DT_AUDIT and DT_DEPAUDIT count only in a
// program); it looks for them in the folders of DT_RUNPATH or DT_RPATH.
// Nothing read from the file is trusted: every offset, count and length is
// checked against the file's size, its load segments and fixed caps, so a
// damaged or hostile file gives a short or empty list, never a read outside
// it, and says when it names something that could not be read. Any thread;
// no shared state.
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
    // The names of the libraries to map, in file order: DT_NEEDED,
    // DT_AUXILIARY (left out by the loader when it finds none) and DT_FILTER.
    std::vector<std::string> needed;
    std::vector<std::string> auxiliary;
    std::vector<std::string> filters;
    // The text of each DT_RUNPATH entry and of each DT_RPATH entry (folders
    // separated by ':'), in file order; one whose text cannot be read is
    // empty. The loader ignores DT_RPATH in an object with a DT_RUNPATH.
    std::vector<std::string> runPaths;
    std::vector<std::string> rPaths;
    // The dynamic section names a symbol table (DT_SYMTAB), a string table
    // (DT_STRTAB) and a hash table (DT_HASH or DT_GNU_HASH). A file without
    // them exports nothing, so it holds no plug-in entry; the dynamic loader
    // is not made for such a file and may crash on it. So is one whose
    // dynamic section lies outside the file part of every load segment, or
    // runs past it before its DT_NULL: false for those as well.
    bool hasSymbolTables = false;
    // The loader would map a library by a name this reader could not read:
    // one at or past the string table's size (DT_STRSZ), one that does not
    // end in the load segment that holds it, more names or search paths of
    // one kind than the reader keeps, or a dynamic section it cannot read at
    // all (see above). Nobody can tell which library that is.
    bool unreadableNames = false;
    // Which file was read, as it was then (st_dev, st_ino, st_ctim of the
    // descriptor).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
};

// All search path entries of `facts` (DT_RUNPATH, then DT_RPATH).
std::vector<std::string> AllSearchPaths(const ElfFileFacts& facts);

// The names of all libraries `facts` tells the loader to map (needed,
// auxiliary, filter).
std::vector<std::string> MappedNames(const ElfFileFacts& facts);

// The header, the names of the libraries to map and the search paths of
// the ELF file `file`, read through one descriptor, so that all describe
// the same file.
// `file` should be resolved (see ResolvePath): it is opened only when it is
// a regular file and not a link (O_NOFOLLOW), without blocking, so that a
// FIFO, a terminal or another device is never opened at all. Nothing when
// it is missing, a link, not a regular file, or not ELF (a short or foreign
// header).
std::optional<ElfFileFacts> ReadElfFile(const std::string& file);

// The needed libraries of the ELF file `file` (read as ReadElfFile reads
// it), in the order the file lists them; empty when it is missing, not a
// regular file, not ELF, or has no dynamic section it can read.
std::vector<std::string> ReadElfNeededLibraries(const std::string& file);

// The same for an ELF image held in memory (`size` bytes at `data`).
std::vector<std::string> ParseElfNeededLibraries(const unsigned char* data, std::size_t size);
