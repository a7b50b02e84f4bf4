/*
 * Decides whether an ELF shared object defines one of the entry names in its dynamic symbol table,
 * without loading it. HasVstEntry (a file read through pread) and ImageHasVstEntry (bytes in
 * memory) each wrap their source in a bounds-checked ReadAt. Both then call scanImage, which
 * checks the identity bytes and picks the 32- or 64-bit scan. scan walks every SHT_DYNSYM section
 * and its linked string table, and stops at the first defined global or weak symbol whose name
 * matches.
 */
#include "platform/ElfVstEntry.h"

#include "platform/RegularFile.h"
#include "platform/SafePath.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>

namespace {

// Caps on what a file may make us read, far above any real plug-in's.
constexpr std::uint64_t kMaxSections = 1 << 16;
// Symbols past this index in one table are not looked at, so an entry placed later is not found.
constexpr std::uint64_t kMaxSymbols = 1 << 20;

// The names the plug-in loader takes as the entry (Bundle::getMainEntry).
const char* const kEntryNames[] = {"VSTPluginMain", "main_macho", "main"};
// The length of "VSTPluginMain", the longest of kEntryNames.
constexpr std::size_t kLongestEntryName = 13;

// Reads `n` bytes at `offset`; false when they are not all inside the image.
using ReadAt = std::function<bool(std::uint64_t offset, void* out, std::size_t n)>;

// The fields of the ELF structures this reader needs, whatever the class.
struct Section {
    std::uint32_t type = 0;
    std::uint32_t link = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entrySize = 0;
};

struct Symbol {
    std::uint32_t name = 0;
    unsigned char info = 0;
    std::uint16_t section = 0;
};

// Every read goes through `read`, so no byte outside the image is touched. The header must be
// ET_DYN and its section header size must match this class's struct.
template <class Header, class SectionHeader, class Sym>
bool scan(const ReadAt& read, std::uint64_t fileSize) {
    Header header;
    if (!read(0, &header, sizeof header) || header.e_type != ET_DYN)
        return false;
    if (header.e_shentsize != sizeof(SectionHeader) || header.e_shnum == 0 || header.e_shnum > kMaxSections)
        return false;

    auto sectionAt = [&](std::uint64_t index, Section& out) {
        if (index >= header.e_shnum)
            return false;
        SectionHeader raw;
        // The `where < e_shoff` test catches a section header offset that wrapped around 64 bits.
        const std::uint64_t where = header.e_shoff + index * sizeof(SectionHeader);
        if (where < header.e_shoff || !read(where, &raw, sizeof raw))
            return false;
        out.type = raw.sh_type;
        out.link = raw.sh_link;
        out.offset = raw.sh_offset;
        out.size = raw.sh_size;
        out.entrySize = raw.sh_entsize;
        return true;
    };

    for (std::uint64_t index = 0; index < header.e_shnum; ++index) {
        Section symbols;
        if (!sectionAt(index, symbols) || symbols.type != SHT_DYNSYM)
            continue;
        Section names;
        // A symbol table counts only with entries of this class's size and a link that names a
        // string table.
        if (symbols.entrySize != sizeof(Sym) || !sectionAt(symbols.link, names) || names.type != SHT_STRTAB)
            continue;
        // Offset is tested first, so `fileSize - offset` cannot underflow.
        if (symbols.offset > fileSize || symbols.size > fileSize - symbols.offset)
            continue;
        if (names.offset > fileSize || names.size > fileSize - names.offset)
            continue;
        // A trailing partial entry is dropped.
        const std::uint64_t count = symbols.size / sizeof(Sym);
        // Starts at 1 because entry 0 of a symbol table is the reserved null symbol.
        for (std::uint64_t n = 1; n < count && n < kMaxSymbols; ++n) {
            Sym raw;
            if (!read(symbols.offset + n * sizeof(Sym), &raw, sizeof raw))
                break;
            const Symbol symbol{raw.st_name, raw.st_info, raw.st_shndx};
            // The binding is the high nibble of st_info; undefined symbols (imports) and local
            // ones are skipped.
            const unsigned binding = symbol.info >> 4;
            if (symbol.section == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            if (symbol.name >= names.size)
                continue;
            // The name, at most one byte longer than the longest entry name
            // (to see its end), never past its string table.
            char text[kLongestEntryName + 2] = {};
            // The buffer is 15 bytes and at most 14 are read, so text[14] always stays NUL.
            // "VSTPluginMain" reads with its NUL and matches. "VSTPluginMainX" fills 14 bytes and
            // fails strcmp. A name cut off by the table's end is ended by the zero fill.
            const std::uint64_t room = names.size - symbol.name;
            const std::size_t length =
                static_cast<std::size_t>(room < sizeof text - 1 ? room : sizeof text - 1);
            if (!read(names.offset + symbol.name, text, length))
                continue;
            for (const char* entry : kEntryNames)
                if (std::strcmp(text, entry) == 0)
                    return true;
        }
    }
    return false;
}

bool scanImage(const ReadAt& read, std::uint64_t size) {
    unsigned char ident[EI_NIDENT];
    if (!read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return false;
    // Only little-endian files are read; a big-endian one gives false.
    if (ident[EI_DATA] != ELFDATA2LSB)
        return false;
    if (ident[EI_CLASS] == ELFCLASS64)
        return scan<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(read, size);
    if (ident[EI_CLASS] == ELFCLASS32)
        return scan<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(read, size);
    return false;
}

}  // namespace

bool ImageHasVstEntry(const unsigned char* data, std::size_t size) {
    if (!data)
        return false;
    const ReadAt read = [data, size](std::uint64_t offset, void* out, std::size_t n) {
        // Offset is tested before `size - offset` so the subtraction cannot wrap.
        if (offset > size || n > size - offset)
            return false;
        if (n > 0)
            std::memcpy(out, data + offset, n);
        return true;
    };
    return scanImage(read, size);
}

bool HasVstEntry(const std::string& file) {
    // Read where it really is: the read itself opens no link.
    const std::optional<ResolvedPath> resolved = ResolvePath(file);
    struct stat info {};
    // A path that does not resolve skips the open, and the fd < 0 test below covers both failures.
    const int fd = resolved ? OpenRegularFile(resolved->path, info) : -1;
    if (fd < 0)
        return false;
    bool found = false;
    // An empty file, or a size from fstat that is not positive, is never scanned.
    if (info.st_size > 0) {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        const ReadAt read = [fd, size](std::uint64_t offset, void* out, std::size_t n) {
            if (offset > size || n > size - offset)
                return false;
            auto* bytes = static_cast<unsigned char*>(out);
            // pread may return fewer bytes than asked, so it loops. A return of 0 (end of file,
            // e.g. the file shrank after fstat) or -1 makes the read fail.
            while (n > 0) {
                const ssize_t got = ::pread(fd, bytes, n, static_cast<off_t>(offset));
                if (got <= 0)
                    return false;
                bytes += got;
                offset += static_cast<std::uint64_t>(got);
                n -= static_cast<std::size_t>(got);
            }
            return true;
        };
        found = scanImage(read, size);
    }
    ::close(fd);
    return found;
}
