#include "platform/ElfNeeded.h"

#include "platform/RegularFile.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// Caps on what a file may make us read, far above any real plug-in's.
constexpr std::uint64_t kMaxDynamicEntries = 1 << 16;
constexpr std::size_t kMaxOfAKind = 1024;  // names or search paths of one tag
constexpr std::size_t kMaxNameLength = 4096;

// Random access to the bytes of an ELF image, bounded by its size.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads `n` bytes at `offset` into `out`; false when they are not all
    // inside the image.
    bool read(std::uint64_t offset, void* out, std::size_t n) const {
        if (offset > size_ || n > size_ - offset) {
            return false;
        }
        return readInside(offset, out, n);
    }
    std::uint64_t size() const { return size_; }

protected:
    explicit ByteSource(std::uint64_t size) : size_(size) {}
    virtual bool readInside(std::uint64_t offset, void* out, std::size_t n) const = 0;

private:
    std::uint64_t size_;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const unsigned char* data, std::size_t size) : ByteSource(data ? size : 0), data_(data) {}

private:
    bool readInside(std::uint64_t offset, void* out, std::size_t n) const override {
        if (n > 0) {
            std::memcpy(out, data_ + offset, n);
        }
        return true;
    }
    const unsigned char* data_;
};

class FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : ByteSource(size), fd_(fd) {}

private:
    bool readInside(std::uint64_t offset, void* out, std::size_t n) const override {
        auto* bytes = static_cast<unsigned char*>(out);
        while (n > 0) {
            const ssize_t got = pread(fd_, bytes, n, static_cast<off_t>(offset));
            if (got <= 0) {
                return false;
            }
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    int fd_;
};

// Reads the fields of one ELF class and byte order.
class ElfReader {
public:
    ElfReader(const ByteSource& source, bool is64, bool littleEndian)
        : source_(source), is64_(is64), little_(littleEndian) {}

    bool is64() const { return is64_; }

    std::optional<std::uint64_t> unsignedAt(std::uint64_t offset, std::size_t width) const {
        unsigned char bytes[8];
        if (width > sizeof bytes || !source_.read(offset, bytes, width)) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned char byte = little_ ? bytes[width - 1 - i] : bytes[i];
            value = (value << 8) | byte;
        }
        return value;
    }
    // A word of the file's class: 8 bytes in 64-bit files, 4 in 32-bit ones.
    std::optional<std::uint64_t> wordAt(std::uint64_t offset) const { return unsignedAt(offset, is64_ ? 8 : 4); }

    // The zero-terminated text at `offset`, at most `limit` bytes long;
    // nothing when no terminator comes within the limit or the image.
    std::optional<std::string> textAt(std::uint64_t offset, std::uint64_t limit) const {
        std::string text;
        char chunk[64];
        while (text.size() < limit) {
            const std::uint64_t left = limit - text.size();
            std::size_t n = sizeof chunk;
            if (n > left) {
                n = static_cast<std::size_t>(left);
            }
            if (offset > source_.size()) {
                return std::nullopt;
            }
            if (n > source_.size() - offset) {
                n = static_cast<std::size_t>(source_.size() - offset);
            }
            if (n == 0 || !source_.read(offset, chunk, n)) {
                return std::nullopt;
            }
            const void* end = std::memchr(chunk, '\0', n);
            if (end) {
                text.append(chunk, static_cast<const char*>(end) - chunk);
                return text;
            }
            text.append(chunk, n);
            offset += n;
        }
        return std::nullopt;
    }

private:
    const ByteSource& source_;
    bool is64_;
    bool little_;
};

struct LoadSegment {
    std::uint64_t offset;
    std::uint64_t address;
    std::uint64_t fileSize;
};

// Where the loaded address `address` comes from in the file: its offset
// and the bytes of the same load segment's file part from there on. The
// loader maps the segments in order, a later one over an earlier: the last
// that holds the address is taken.
struct FilePlace {
    std::uint64_t offset;
    std::uint64_t left;
};

std::optional<FilePlace> filePlaceOf(const std::vector<LoadSegment>& segments, std::uint64_t address) {
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        if (address >= segment->address && address - segment->address < segment->fileSize) {
            const std::uint64_t into = address - segment->address;
            if (segment->offset + into < segment->offset) {
                return std::nullopt;
            }
            // No place past the end of the offsets: the file is shorter anyway.
            const std::uint64_t offset = segment->offset + into;
            const std::uint64_t room = UINT64_MAX - offset;
            return FilePlace{offset, std::min(segment->fileSize - into, room)};
        }
    }
    return std::nullopt;
}

// The names of an ELF image's own dynamic section that tell the dynamic
// loader which libraries to bring in.
struct DynamicNames {
    std::vector<std::string> needed;
    std::vector<std::string> auxiliary;
    std::vector<std::string> filters;
    std::vector<std::string> runPaths;
    std::vector<std::string> rPaths;
    bool hasSymbolTables = false;
    bool unreadableNames = false;
};

DynamicNames dynamicNames(const ByteSource& source) {
    DynamicNames names;
    unsigned char ident[EI_NIDENT];
    if (!source.read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return names;
    }
    if ((ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64) ||
        (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)) {
        return names;
    }
    const ElfReader elf(source, ident[EI_CLASS] == ELFCLASS64, ident[EI_DATA] == ELFDATA2LSB);
    const bool is64 = elf.is64();
    const auto tableOffset = elf.wordAt(is64 ? 32 : 28);
    const auto entrySize = elf.unsignedAt(is64 ? 54 : 42, 2);
    const auto entryCount = elf.unsignedAt(is64 ? 56 : 44, 2);
    const std::uint64_t minEntrySize = is64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
    if (!tableOffset || !entrySize || !entryCount || *entrySize < minEntrySize) {
        return names;
    }

    // The loadable segments (to turn addresses into file offsets) and the
    // dynamic segment: the loader keeps the last it finds.
    std::vector<LoadSegment> segments;
    std::optional<std::uint64_t> dynamicAddress;
    for (std::uint64_t i = 0; i < *entryCount; ++i) {
        const std::uint64_t at = *tableOffset + i * *entrySize;  // both below 2^16: no overflow
        if (at < *tableOffset) {
            break;
        }
        const auto type = elf.unsignedAt(at, 4);
        const auto offset = elf.wordAt(at + (is64 ? 8 : 4));
        const auto address = elf.wordAt(at + (is64 ? 16 : 8));
        const auto fileSize = elf.wordAt(at + (is64 ? 32 : 16));
        if (!type || !offset || !address || !fileSize) {
            break;
        }
        if (*type == PT_LOAD) {
            segments.push_back({*offset, *address, *fileSize});
        } else if (*type == PT_DYNAMIC) {
            dynamicAddress = *address;
        }
    }
    if (!dynamicAddress) {
        return names;
    }

    // The entries the loader reads: from the section's address on, up to
    // the first DT_NULL. One it could read outside the load segment's file
    // part (beyond it in memory, or in no segment at all) is unknown here:
    // nothing of such a section is read.
    const std::optional<FilePlace> dynamic = filePlaceOf(segments, *dynamicAddress);
    const std::uint64_t dynamicEntrySize = is64 ? sizeof(Elf64_Dyn) : sizeof(Elf32_Dyn);
    const std::uint64_t wordSize = is64 ? 8 : 4;
    struct Entry {
        std::uint64_t tag;
        std::uint64_t value;
    };
    std::vector<Entry> entries;
    bool ended = false;
    for (std::uint64_t i = 0; dynamic && i < kMaxDynamicEntries; ++i) {
        if ((i + 1) * dynamicEntrySize > dynamic->left) {
            break;
        }
        const std::uint64_t at = dynamic->offset + i * dynamicEntrySize;
        const auto tag = elf.wordAt(at);
        const auto value = elf.wordAt(at + wordSize);
        if (!tag || !value) {
            break;
        }
        if (*tag == DT_NULL) {
            ended = true;
            break;
        }
        entries.push_back({*tag, *value});
    }
    if (!ended) {
        names.unreadableNames = true;
        return names;
    }

    std::vector<std::uint64_t> neededOffsets, auxiliaryOffsets, filterOffsets, runPathOffsets, rPathOffsets;
    std::optional<std::uint64_t> stringsAddress, stringsSize;
    bool hasSymbols = false;
    bool hasHash = false;
    const auto keep = [&](std::vector<std::uint64_t>& offsets, std::uint64_t value) {
        if (offsets.size() < kMaxOfAKind) {
            offsets.push_back(value);
        } else {
            names.unreadableNames = true;
        }
    };
    for (const Entry& entry : entries) {
        switch (entry.tag) {
        case DT_NEEDED: keep(neededOffsets, entry.value); break;
        case DT_AUXILIARY: keep(auxiliaryOffsets, entry.value); break;
        case DT_FILTER: keep(filterOffsets, entry.value); break;
        case DT_RUNPATH: keep(runPathOffsets, entry.value); break;
        case DT_RPATH: keep(rPathOffsets, entry.value); break;
        case DT_STRTAB: stringsAddress = entry.value; break;
        case DT_STRSZ: stringsSize = entry.value; break;
        case DT_SYMTAB: hasSymbols = true; break;
        case DT_HASH:
        case DT_GNU_HASH: hasHash = true; break;
        default: break;
        }
    }
    names.hasSymbolTables = hasSymbols && stringsAddress.has_value() && hasHash;
    std::optional<FilePlace> strings;
    if (stringsAddress) {
        strings = filePlaceOf(segments, *stringsAddress);
    }
    // A name from its offset in the string table up to its NUL, as the
    // loader reads it (beyond DT_STRSZ too), within the load segment that
    // holds the table. One that starts at or past DT_STRSZ points out of
    // the table: nothing.
    const auto textAt = [&](std::uint64_t nameOffset) -> std::optional<std::string> {
        if (!strings || (stringsSize && nameOffset >= *stringsSize) || nameOffset >= strings->left) {
            return std::nullopt;
        }
        std::uint64_t limit = kMaxNameLength;
        if (strings->left - nameOffset < limit) {
            limit = strings->left - nameOffset;
        }
        return elf.textAt(strings->offset + nameOffset, limit);
    };
    const auto readNames = [&](const std::vector<std::uint64_t>& offsets, std::vector<std::string>& list) {
        for (std::uint64_t nameOffset : offsets) {
            if (auto name = textAt(nameOffset)) {
                list.push_back(std::move(*name));
            } else {
                names.unreadableNames = true;
            }
        }
    };
    readNames(neededOffsets, names.needed);
    readNames(auxiliaryOffsets, names.auxiliary);
    readNames(filterOffsets, names.filters);
    // A search path that cannot be read is kept as an empty one: the loader
    // reads something there, and nobody can tell what.
    const auto readPaths = [&](const std::vector<std::uint64_t>& offsets, std::vector<std::string>& paths) {
        for (std::uint64_t pathOffset : offsets) {
            std::optional<std::string> path = textAt(pathOffset);
            paths.push_back(path ? std::move(*path) : std::string());
        }
    };
    readPaths(runPathOffsets, names.runPaths);
    readPaths(rPathOffsets, names.rPaths);
    return names;
}

}  // namespace

std::vector<std::string> ParseElfNeededLibraries(const unsigned char* data, std::size_t size) {
    return dynamicNames(MemorySource(data, size)).needed;
}

std::optional<ElfFileFacts> ReadElfFile(const std::string& file) {
    struct stat info {};
    const int fd = OpenRegularFile(file, info);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<ElfFileFacts> facts;
    const FileSource source(fd, static_cast<std::uint64_t>(info.st_size));
    // e_ident (16 bytes), e_type (2), e_machine (2): the same in both classes.
    unsigned char header[EI_NIDENT + 4];
    if (source.read(0, header, sizeof header) && std::memcmp(header, ELFMAG, SELFMAG) == 0 &&
        (header[EI_CLASS] == ELFCLASS32 || header[EI_CLASS] == ELFCLASS64) &&
        (header[EI_DATA] == ELFDATA2LSB || header[EI_DATA] == ELFDATA2MSB)) {
        const unsigned char* machine = header + EI_NIDENT + 2;
        facts.emplace();
        facts->is64 = header[EI_CLASS] == ELFCLASS64;
        facts->machine = header[EI_DATA] == ELFDATA2LSB
                             ? static_cast<std::uint16_t>(machine[0] | (machine[1] << 8))
                             : static_cast<std::uint16_t>((machine[0] << 8) | machine[1]);
        DynamicNames names = dynamicNames(source);
        facts->needed = std::move(names.needed);
        facts->auxiliary = std::move(names.auxiliary);
        facts->filters = std::move(names.filters);
        facts->runPaths = std::move(names.runPaths);
        facts->rPaths = std::move(names.rPaths);
        facts->hasSymbolTables = names.hasSymbolTables;
        facts->unreadableNames = names.unreadableNames;
        facts->device = static_cast<std::uint64_t>(info.st_dev);
        facts->inode = static_cast<std::uint64_t>(info.st_ino);
        facts->changeSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
        facts->changeNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    }
    close(fd);
    return facts;
}

std::vector<std::string> AllSearchPaths(const ElfFileFacts& facts) {
    std::vector<std::string> all = facts.runPaths;
    all.insert(all.end(), facts.rPaths.begin(), facts.rPaths.end());
    return all;
}

std::vector<std::string> MappedNames(const ElfFileFacts& facts) {
    std::vector<std::string> all = facts.needed;
    all.insert(all.end(), facts.auxiliary.begin(), facts.auxiliary.end());
    all.insert(all.end(), facts.filters.begin(), facts.filters.end());
    return all;
}

std::vector<std::string> ReadElfNeededLibraries(const std::string& file) {
    std::optional<ElfFileFacts> facts = ReadElfFile(file);
    return facts ? std::move(facts->needed) : std::vector<std::string>();
}
