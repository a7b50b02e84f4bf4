/*
 * Reads one container file as a read-only file system: a 16-byte header starting with "qffs", an
 * optional user header, then the root directory block. A block is a little-endian u32 count
 * followed by entries of u32 offset, u32 size and a NUL-terminated name; size 0 with a positive
 * offset marks a subdirectory whose block sits at that offset. Lookups, listings and OpenNode
 * share one stream, so a listing saves its place and seeks back. The last entry found, listed or
 * selected sets entryOffset and entrySize for IsDirectory, IsFile and Size.
 */
#include "support/containers/DLXFileSystem.h"

#include "support/log/Log.h"
#include "support/files/WildcardMatch.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

// The smallest entry: two u32 and a one-byte name with its NUL.
constexpr int64_t kMinEntryBytes = 10;

bool ReadU32(FILE* stream, uint32_t& value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, stream) != 4)
        return false;
    // Little-endian: the bytes 01 02 00 00 give 513. The top byte is widened to uint32_t before
    // the 24-bit shift, so a byte of 0x80 or more does not overflow int.
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool ReadU16(FILE* stream, int& value) {
    unsigned char bytes[2];
    if (std::fread(bytes, 1, 2, stream) != 2)
        return false;
    value = bytes[0] | (bytes[1] << 8);
    return true;
}

// A node of another kind casts to null, so every method below treats it as no node.
DFSNodeBox* Dfs(GFSNodeBox* node) { return dynamic_cast<DFSNodeBox*>(node); }

GFSNodeBox* HandOut(DFSNodeBox* node) { return RetainNode(node); }

}  // namespace

DLXFileSystem::DLXFileSystem(const char* path) {
    isContainer = 1;
    openFlag = 1;
    stream = std::fopen(path, "r");
    if (stream == nullptr) {
        ErrLog("Cannot open DLX file %s for reading\n", path);
        return;
    }
    struct stat status {};
    if (fstat(fileno(stream), &status) == 0)
        containerSize = status.st_size;
    char magic[4];
    bool isContainerFile = std::fread(magic, 1, 4, stream) == 4 && std::memcmp(magic, "qffs", 4) == 0 &&
                           ReadU16(stream, headerValue) && ReadU16(stream, userHeaderLength) &&
                           std::fseek(stream, 8, SEEK_CUR) == 0;
    if (!isContainerFile) {
        ErrLog("This is not a DLX file: %s\n", path);
        std::fclose(stream);
        stream = nullptr;
        return;
    }
    // The root block follows the user header; for example, a 32-byte user header puts the root at
    // offset 48.
    rootOffset = currentDirectory = 16 + userHeaderLength;
    if (userHeaderLength > 0) {
        userHeader = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(userHeaderLength)));
        size_t got = userHeader != nullptr
                         ? std::fread(userHeader, 1, static_cast<size_t>(userHeaderLength), stream)
                         : 0;
        // A short read closes the stream, so IsOpen is false, FindNode gives null and listings are
        // empty.
        if (got != static_cast<size_t>(userHeaderLength)) {
            ErrLog("Could not read 'user header' %d(%d) of DLX file: %s\n", static_cast<int>(got),
                   userHeaderLength, path);
            std::fclose(stream);
            stream = nullptr;
        }
    }
}

DLXFileSystem::~DLXFileSystem() {
    if (stream != nullptr)
        std::fclose(stream);
    std::free(userHeader);
}

bool DLXFileSystem::IsOpen() { return stream != nullptr && openFlag != 0; }

bool DLXFileSystem::RangeInside(int64_t offset, int64_t length) const {
    // Written as a subtraction so that offset plus length cannot overflow; both must be
    // non-negative and end within the container.
    return offset >= 0 && length >= 0 && offset <= containerSize && length <= containerSize - offset;
}

bool DLXFileSystem::OpenBlock(int64_t offset, uint32_t& count) {
    // Seeking here moves the shared stream away from any listing, so NextEntry must seek back.
    atListingPlace = false;
    if (stream == nullptr || !RangeInside(offset, 4) || std::fseek(stream, static_cast<long>(offset), SEEK_SET) != 0 ||
        !ReadU32(stream, count))
        return false;
    // A count that cannot fit rejects the block. With a 1000-byte container and a block at 100, at
    // most (1000 - 100 - 4) / 10 = 89 entries are allowed.
    return static_cast<int64_t>(count) <= (containerSize - offset - 4) / kMinEntryBytes;
}

bool DLXFileSystem::ReadEntry(Entry& entry) {
    uint32_t offset;
    uint32_t size;
    if (!ReadU32(stream, offset) || !ReadU32(stream, size))
        return false;
    // Stored as signed values, so an offset or size of 2^31 or more becomes negative.
    entry.offset = static_cast<int32_t>(offset);
    entry.size = static_cast<int32_t>(size);
    // The name must end with a NUL inside entry.name and hold at least one byte; otherwise the
    // entry is unreadable.
    for (size_t i = 0; i < sizeof entry.name; ++i) {
        int c = std::fgetc(stream);
        if (c == EOF)
            return false;
        entry.name[i] = static_cast<char>(c);
        if (c == '\0')
            return i > 0;
    }
    return false;
}

void DLXFileSystem::ChangeDirectory(const char* path) {
    // Resetting to the root first makes FindNode resolve `path` from the root; a missing path, or
    // one that is not a directory, leaves the root selected.
    currentDirectory = rootOffset;
    if (path == nullptr || path[0] == '\0')
        return;
    GFSNodeBox* node = FindNode(path);
    DFSNodeBox* found = Dfs(node);
    if (found != nullptr && found->size == 0 && found->dataOffset > 0)
        currentDirectory = found->dataOffset;
    ReleaseNode(node);
}

void DLXFileSystem::ChangeDirectoryToNode(GFSNodeBox*& node) {
    DFSNodeBox* found = Dfs(node);
    if (found != nullptr && found->dataOffset >= 0 && found->size == 0)
        currentDirectory = found->dataOffset;
}

GFSNodeBox* DLXFileSystem::FindNode(const char* path) {
    if (path == nullptr || stream == nullptr)
        return nullptr;
    if (path[0] == '\0') {
        entryOffset = currentDirectory;
        entrySize = 0;
        return HandOut(new DFSNodeBox("", 0, currentDirectory, 0));
    }
    int64_t block = currentDirectory;
    const char* rest = path;
    for (;;) {
        uint32_t count;
        if (!OpenBlock(block, count))
            return nullptr;
        bool descended = false;
        for (uint32_t i = 0; i < count && !descended; ++i) {
            Entry entry;
            if (!ReadEntry(entry))
                return nullptr;
            size_t n = std::strlen(entry.name);
            // Entries are matched as prefixes of the remaining path, and the character that
            // follows decides what the match means.
            if (std::strncmp(rest, entry.name, n) != 0)
                continue;
            char after = rest[n];
            if (after == '\0') {
                entryOffset = entry.offset;
                entrySize = entry.size;
                return HandOut(new DFSNodeBox(entry.name, 0, entry.offset, entry.size));
            }
            // Any other character means the entry name is only the start of a longer component:
            // for "maps/x", an entry "map" is skipped.
            if (after != '/' && after != '\\')
                continue;
            // A file, or an entry without an offset, before a separator ends the search at once;
            // later entries are not tried.
            if (entry.size != 0 || entry.offset <= 0)
                return nullptr;
            block = entry.offset;
            // For "maps/town.dat" and a directory "maps" at offset 500, the search goes on in
            // block 500 with "town.dat". A trailing separator leaves an empty rest, which no name
            // matches.
            rest += n + 1;
            descended = true;
        }
        if (!descended)
            return nullptr;
    }
}

bool DLXFileSystem::SelectNode(GFSNodeBox*& node) {
    DFSNodeBox* found = Dfs(node);
    if (found == nullptr)
        return false;
    entryOffset = found->dataOffset;
    entrySize = found->size;
    return true;
}

void DLXFileSystem::StartListing(int64_t blockOffset, const char* pattern_, int wildcard) {
    entriesLeft = 0;
    uint32_t count;
    if (!OpenBlock(blockOffset, count))
        return;
    entriesLeft = count;
    if (count != 0) {
        pattern = pattern_ != nullptr ? pattern_ : "";
        prefixLength = 0;
        // "" or "*" lists everything; any pattern with wildcard set goes through WildcardMatch;
        // "*.dat" is a suffix match; "tex_" is a prefix match whose length is cut from the listed
        // names.
        if (pattern.empty() || pattern == "*")
            listMode = ListMode::All;
        else if (wildcard != 0)
            listMode = ListMode::Wildcard;
        else if (pattern[0] == '*')
            listMode = ListMode::Suffix;
        else {
            listMode = ListMode::Prefix;
            prefixLength = static_cast<int>(pattern.size());
        }
    }
    // The position of the first entry is saved because other calls move the shared stream.
    listingPlace = std::ftell(stream);
    atListingPlace = true;
}

void DLXFileSystem::OpenDirectory(const char* pattern_, int wildcard) {
    StartListing(currentDirectory, pattern_, wildcard);
}

void DLXFileSystem::OpenNodeDirectory(GFSNodeBox*& node, const char* pattern_, int wildcard) {
    DFSNodeBox* found = Dfs(node);
    if (found == nullptr || found->dataOffset < 0 || found->size != 0) {
        entriesLeft = 0;
        return;
    }
    StartListing(found->dataOffset, pattern_, wildcard);
}

GFSNodeBox* DLXFileSystem::NextEntry() {
    if (entriesLeft == 0 || stream == nullptr)
        return nullptr;
    if (!atListingPlace && std::fseek(stream, listingPlace, SEEK_SET) != 0) {
        entriesLeft = 0;
        return nullptr;
    }
    atListingPlace = true;
    while (entriesLeft > 0) {
        // The count is lowered before reading, so an unreadable entry ends the listing instead of
        // being retried.
        --entriesLeft;
        Entry entry;
        if (!ReadEntry(entry)) {
            entriesLeft = 0;
            return nullptr;
        }
        int nameOffset = -1;
        switch (listMode) {
        case ListMode::All: nameOffset = 0; break;
        case ListMode::Wildcard:
            if (WildcardMatch(pattern.c_str(), entry.name) != nullptr)
                nameOffset = 0;
            break;
        case ListMode::Suffix:
            if (const char* at = WildcardMatch(pattern.c_str(), entry.name))
                nameOffset = static_cast<int>(at - entry.name);
            break;
        case ListMode::Prefix:
            if (std::strncmp(entry.name, pattern.c_str(), static_cast<size_t>(prefixLength)) == 0)
                nameOffset = prefixLength;
            break;
        }
        if (nameOffset < 0)
            continue;
        // Saved so the next call resumes after this entry, even if the caller reads other data in
        // between.
        listingPlace = std::ftell(stream);
        entryOffset = entry.offset;
        entrySize = entry.size;
        return HandOut(new DFSNodeBox(entry.name, nameOffset, entry.offset, entry.size));
    }
    return nullptr;
}

const char* DLXFileSystem::NodeName(GFSNodeBox*& node) {
    DFSNodeBox* found = Dfs(node);
    if (found == nullptr)
        return nullptr;
    size_t offset = static_cast<size_t>(found->nameOffset);
    // An offset beyond the name's length gives the empty tail rather than reading past the name.
    return found->name.c_str() + (offset <= found->name.size() ? offset : found->name.size());
}

// Both read the last found, listed or selected entry; size 0 with offset 0 counts as neither.
bool DLXFileSystem::IsDirectory() { return entrySize == 0 && entryOffset > 0; }

bool DLXFileSystem::IsFile() { return entrySize != 0 || entryOffset < 0; }

int64_t DLXFileSystem::Size() { return entrySize; }

int64_t DLXFileSystem::NodeSize(GFSNodeBox*& node) {
    DFSNodeBox* found = Dfs(node);
    return found != nullptr ? found->size : 0;
}

// Gives the container's own stream, positioned at the node's data, for the caller to read up to
// NodeSize bytes. Directories (size 0) and ranges outside the container give null.
FILE* DLXFileSystem::OpenNode(GFSNodeBox*& node) {
    DFSNodeBox* found = Dfs(node);
    atListingPlace = false;
    if (found == nullptr || stream == nullptr || found->size <= 0 || !RangeInside(found->dataOffset, found->size) ||
        std::fseek(stream, found->dataOffset, SEEK_SET) != 0)
        return nullptr;
    return stream;
}

// Nothing to close: OpenNode hands out the shared stream, which the destructor closes.
void DLXFileSystem::CloseFile(FILE*) {}
