// Builds container files ("qffs") for tests, straight from the layout:
// "qffs", u16 header value, u16 user-header length, 8 reserved bytes, the
// user header, then directory blocks (u32 count; per entry u32 offset,
// u32 size, NUL-terminated name) and file bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ContainerEntry {
    std::string name;
    std::string data;                        // a file's bytes
    std::vector<ContainerEntry> children;    // a directory's entries
    bool directory = false;
};

inline ContainerEntry File(std::string name, std::string data) { return {std::move(name), std::move(data), {}, false}; }
inline ContainerEntry Folder(std::string name, std::vector<ContainerEntry> children) {
    return {std::move(name), {}, std::move(children), true};
}

inline void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void PutU16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}
inline void PatchU32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Appends a directory block, then what its entries point at; gives the
// block's offset.
inline size_t AppendContainerBlock(std::string& out, const std::vector<ContainerEntry>& entries) {
    size_t block = out.size();
    PutU32(out, static_cast<uint32_t>(entries.size()));
    std::vector<size_t> offsetFields;
    for (const ContainerEntry& entry : entries) {
        offsetFields.push_back(out.size());
        PutU32(out, 0);
        PutU32(out, entry.directory ? 0 : static_cast<uint32_t>(entry.data.size()));
        out += entry.name;
        out += '\0';
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t offset;
        if (entries[i].directory) {
            offset = AppendContainerBlock(out, entries[i].children);
        } else {
            offset = out.size();
            out += entries[i].data;
        }
        PatchU32(out, offsetFields[i], static_cast<uint32_t>(offset));
    }
    return block;
}

inline std::string BuildContainer(const std::vector<ContainerEntry>& root, const std::string& userHeader = {},
                                  uint16_t headerValue = 1) {
    std::string out = "qffs";
    PutU16(out, headerValue);
    PutU16(out, static_cast<uint16_t>(userHeader.size()));
    out.append(8, '\0');
    out += userHeader;
    AppendContainerBlock(out, root);
    return out;
}
