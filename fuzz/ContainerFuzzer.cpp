// Opens arbitrary bytes as a container file and walks it every way the
// file-system interface allows: every length read from the container must
// be checked before use.
#include "support/containers/DLXFileSystem.h"
#include "support/containers/GFileSystem.h"

#include "FuzzInputFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One budget is shared by the whole recursive walk, capping the total number of listed entries at
// 4096.
struct Budget {
    int entries = 4096;
};

void Walk(GFileSystem& fs, GFSNodeBox* directory, int depth, Budget& budget) {
    // The filter and flag vary with depth: no filter on even depths, "*a*" on odd ones, and flag 1
    // on every third depth.
    fs.OpenNodeDirectory(directory, depth % 2 == 0 ? nullptr : "*a*", depth % 3 == 0 ? 1 : 0);
    // Collect first: entering a child starts a new listing.
    GFSNodeBox* children[16];
    int count = 0;
    // At most 16 children are kept per directory; the budget is post-decremented, so it can go
    // negative once used up.
    while (count < 16 && budget.entries-- > 0) {
        GFSNodeBox* node = fs.NextEntry();
        if (node == nullptr)
            break;
        fs.NodeName(node);
        children[count++] = node;
    }
    for (int i = 0; i < count; ++i) {
        GFSNodeBox* node = children[i];
        fs.SelectNode(node);
        // depth < 6 bounds the recursion; directories at depth 6 are read as files instead.
        if (fs.IsDirectory() && depth < 6) {
            Walk(fs, node, depth + 1, budget);
        } else {
            int64_t size = 0;
            char* bytes = fs.ReadWholeFile(node, &size);
            std::free(bytes);
            if (FILE* stream = fs.OpenNode(node)) {
                char buffer[64];
                std::fread(buffer, 1, sizeof buffer, stream);
                fs.CloseFile(stream);
            }
        }
        ReleaseNode(node);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = FuzzInputPath("container");
    if (!WriteFuzzInput(path, data, size))
        return 0;

    DLXFileSystem fs(path.c_str());
    if (!fs.IsOpen())
        return 0;
    Budget budget;
    GFSNodeBox* root = fs.FindNode("");
    Walk(fs, root, 0, budget);
    ReleaseNode(root);
    // The lookups mix separators, nesting, a trailing slash and an empty path.
    for (const char* lookup : {"a", "a/b", "a\\b\\c", "Kicks/Kick1.wav", "x/", ""}) {
        GFSNodeBox* node = fs.FindNode(lookup);
        if (node != nullptr) {
            fs.NodeSize(node);
            int64_t size = 0;
            std::free(fs.ReadWholeFile(node, &size));
            fs.ChangeDirectoryToNode(node);
        }
        ReleaseNode(node);
    }
    fs.ChangeDirectory("a");
    fs.OpenDirectory("a", 0);
    // Drains the listing, releasing each entry.
    while (GFSNodeBox* node = fs.NextEntry())
        ReleaseNode(node);
    return 0;
}
