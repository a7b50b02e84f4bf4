// A container file ("qffs") read as a file system: a header, a free "user
// header", and a tree of directory blocks whose entries point at
// directories or at file bytes inside the container. Every length and
// offset read from the container is checked against its size.
//
// Layout (little-endian): "qffs", u16 header value, u16 user-header length
// U, 8 reserved bytes, U bytes of user header, then the root directory
// block at 16 + U. A directory block is a u32 entry count and the entries:
// u32 offset, u32 size, a NUL-terminated name of 1 to 254 bytes. Size 0 with
// an offset above 0 is a directory (the offset is its block); any other
// size is a file at [offset, offset + size).
#pragma once

#include "support/containers/GFileSystem.h"

#include <cstdint>
#include <string>

// A container entry.
class DFSNodeBox : public GFSNodeBox {
public:
    DFSNodeBox(const char* name_, int nameOffset_, int32_t dataOffset_, int32_t size_)
        : name(name_), nameOffset(nameOffset_), dataOffset(dataOffset_), size(size_) {}

    std::string name;
    int nameOffset;      // where NodeName starts inside `name`
    int32_t dataOffset;  // directory block or file bytes; negative: unusable
    int32_t size;        // 0 for a directory
};

class DLXFileSystem : public GFileSystem {
public:
    // Opens the container at `path`; failures go to the error log and leave
    // the file system not open.
    explicit DLXFileSystem(const char* path);
    ~DLXFileSystem() override;

    bool IsOpen() override;
    // A path that is missing or names a file leaves the root current.
    void ChangeDirectory(const char* path) override;
    void ChangeDirectoryToNode(GFSNodeBox*& node) override;
    // Names are compared byte for byte; '/' and '\' both separate. An empty
    // path gives a node for the current directory.
    GFSNodeBox* FindNode(const char* path) override;
    bool SelectNode(GFSNodeBox*& node) override;
    void OpenDirectory(const char* pattern, int wildcard) override;
    void OpenNodeDirectory(GFSNodeBox*& node, const char* pattern, int wildcard) override;
    // Lookups between two calls do not disturb the listing.
    GFSNodeBox* NextEntry() override;
    const char* NodeName(GFSNodeBox*& node) override;
    bool IsDirectory() override;
    bool IsFile() override;
    int64_t Size() override;
    int64_t NodeSize(GFSNodeBox*& node) override;
    FILE* OpenNode(GFSNodeBox*& node) override;
    // The stream belongs to the container: nothing to do.
    void CloseFile(FILE* stream) override;

    int HeaderValue() const { return headerValue; }
    int UserHeaderLength() const { return userHeaderLength; }
    const unsigned char* UserHeader() const { return userHeader; }

private:
    struct Entry {
        int32_t offset;
        int32_t size;
        char name[255];
    };
    enum class ListMode { All, Wildcard, Suffix, Prefix };

    // Positions the stream at a directory block and reads its entry count;
    // false when the block or its entries cannot lie inside the container.
    bool OpenBlock(int64_t offset, uint32_t& count);
    // Reads the entry at the stream's position; false when it is cut short
    // or its name is empty or unterminated.
    bool ReadEntry(Entry& entry);
    void StartListing(int64_t blockOffset, const char* pattern, int wildcard);
    bool RangeInside(int64_t offset, int64_t length) const;

    FILE* stream = nullptr;
    int headerValue = 0;
    int userHeaderLength = 0;
    unsigned char* userHeader = nullptr;
    int64_t containerSize = 0;
    int32_t rootOffset = 0;
    int32_t currentDirectory = 0;
    uint32_t entriesLeft = 0;
    int32_t entryOffset = 0;  // the current entry
    int32_t entrySize = 0;
    std::string pattern;
    ListMode listMode = ListMode::All;
    int prefixLength = 0;
    long listingPlace = 0;
    bool atListingPlace = false;
};
