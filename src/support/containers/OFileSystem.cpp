/*
 * Implements the folder file system with POSIX calls: a node holds a path relative to the current
 * directory and the offset where its listed name starts, and every operation rebuilds the full
 * path through FullPath. While a DirectoryScan is open it answers IsDirectory, IsFile and Size for
 * its own entry; otherwise the stat cached by FindNode or SelectNode answers them. FindNode and
 * each new listing first drop the old scan and cache, so a stale entry is never reported.
 */
#include "support/containers/OFileSystem.h"

#include <cstdlib>
#include <cstring>

namespace {

// dynamic_cast turns a node of another file system, or null, into null, and each method treats
// that as not found.
OFSNodeBox* Ofs(GFSNodeBox* node) { return dynamic_cast<OFSNodeBox*>(node); }

}  // namespace

OFileSystem::OFileSystem(const char* root_) : root(root_ != nullptr ? root_ : ""), currentDirectory(root) {
    isContainer = 0;
    openFlag = 1;
}

OFileSystem::~OFileSystem() = default;

bool OFileSystem::IsOpen() { return !root.empty() && openFlag != 0; }

// The result lives in scratch, so the next FullPath call overwrites it; NodePath returns a copy
// that outlives that.
const std::string& OFileSystem::FullPath(const char* name) {
    if (name == nullptr || name[0] == '\0')
        scratch = currentDirectory;
    else
        scratch = currentDirectory + "/" + name;
    return scratch;
}

std::string OFileSystem::NodePath(GFSNodeBox*& node) {
    OFSNodeBox* found = Ofs(node);
    return found != nullptr ? FullPath(found->path.c_str()) : std::string();
}

void OFileSystem::CloseScan() {
    scan.reset();
    statValid = false;
}

void OFileSystem::ChangeDirectory(const char* path) {
    currentDirectory = path != nullptr ? root + "/" + path : root;
}

void OFileSystem::ChangeDirectoryToNode(GFSNodeBox*& node) {
    if (OFSNodeBox* found = Ofs(node))
        ChangeDirectory(found->path.c_str());
}

GFSNodeBox* OFileSystem::FindNode(const char* path) {
    CloseScan();
    if (path == nullptr)
        return nullptr;
    if (stat(FullPath(path).c_str(), &statBuffer) != 0)
        return nullptr;
    statValid = true;
    int nameOffset = 0;
    // The last '/' or '\' at index 1 or later starts the name: "sub/file" gives 4 and NodeName
    // "file"; a separator only at index 0 leaves offset 0.
    for (int i = static_cast<int>(std::strlen(path)) - 1; i >= 1; --i) {
        if (path[i] == '/' || path[i] == '\\') {
            nameOffset = i + 1;
            break;
        }
    }
    // A new box has count 0; RetainNode hands it out with count 1.
    return RetainNode(new OFSNodeBox(path, nameOffset));
}

bool OFileSystem::SelectNode(GFSNodeBox*& node) {
    OFSNodeBox* found = Ofs(node);
    // The cache counts as valid only when stat succeeds, so a failed select leaves no earlier
    // node's status behind.
    statValid = found != nullptr && stat(FullPath(found->path.c_str()).c_str(), &statBuffer) == 0;
    return statValid;
}

void OFileSystem::OpenDirectory(const char* pattern, int wildcard) {
    CloseScan();
    listedFolder.clear();
    scan = std::make_unique<DirectoryScan>(currentDirectory.c_str(), pattern, wildcard);
}

void OFileSystem::OpenNodeDirectory(GFSNodeBox*& node, const char* pattern, int wildcard) {
    CloseScan();
    OFSNodeBox* found = Ofs(node);
    if (found == nullptr)
        return;
    listedFolder = found->path;
    // A null or foreign node leaves the scan reset, so NextEntry returns null.
    scan = std::make_unique<DirectoryScan>(FullPath(listedFolder.c_str()).c_str(), pattern, wildcard);
}

GFSNodeBox* OFileSystem::NextEntry() {
    if (!scan)
        return nullptr;
    const char* name = nullptr;
    const char* part = scan->Next(&name);
    if (part == nullptr)
        return nullptr;
    int partOffset = static_cast<int>(part - name);
    if (listedFolder.empty())
        return RetainNode(new OFSNodeBox(name, partOffset));
    // The offset moves past the folder and its separator: folder "sub", entry "img01.png" and
    // prefix "img" give path "sub/img01.png" and offset 3 + 1 + 3 = 7, so NodeName is "01.png".
    return RetainNode(
        new OFSNodeBox(listedFolder + "/" + name, static_cast<int>(listedFolder.size()) + 1 + partOffset));
}

const char* OFileSystem::NodeName(GFSNodeBox*& node) {
    OFSNodeBox* found = Ofs(node);
    if (found == nullptr)
        return nullptr;
    size_t offset = static_cast<size_t>(found->nameOffset);
    // The offset is held to the path's length, so at worst the name comes out empty.
    return found->path.c_str() + (offset <= found->path.size() ? offset : found->path.size());
}

const struct stat* OFileSystem::CurrentStat() {
    if (scan)
        return scan->Stat();
    return statValid ? &statBuffer : nullptr;
}

bool OFileSystem::IsDirectory() {
    const struct stat* status = CurrentStat();
    return status != nullptr && S_ISDIR(status->st_mode);
}

bool OFileSystem::IsFile() {
    const struct stat* status = CurrentStat();
    return status != nullptr && S_ISREG(status->st_mode);
}

int64_t OFileSystem::Size() {
    const struct stat* status = CurrentStat();
    return status != nullptr ? status->st_size : 0;
}

int64_t OFileSystem::NodeSize(GFSNodeBox*& node) {
    OFSNodeBox* found = Ofs(node);
    struct stat status {};
    if (found == nullptr || stat(FullPath(found->path.c_str()).c_str(), &status) != 0)
        return 0;
    return status.st_size;
}

FILE* OFileSystem::OpenNode(GFSNodeBox*& node) {
    OFSNodeBox* found = Ofs(node);
    if (found == nullptr)
        return nullptr;
    return std::fopen(FullPath(found->path.c_str()).c_str(), "r");
}

void OFileSystem::CloseFile(FILE* stream) {
    if (stream != nullptr)
        std::fclose(stream);
}

char* OFileSystem::ReadWholeFile(GFSNodeBox*& node, int64_t* size) {
    FILE* stream = OpenNode(node);
    if (stream == nullptr)
        return nullptr;
    // Only a regular file has a size that seeking to its end can measure.
    struct stat status {};
    long length = 0;
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) && std::fseek(stream, 0, SEEK_END) == 0)
        length = std::ftell(stream);
    // ftell gives -1 on failure, which is then treated as an empty file.
    if (length < 0)
        length = 0;
    if (size != nullptr)
        *size = length;
    char* bytes = nullptr;
    // Measuring left the stream at the end, so it is rewound before reading; a length of 0 reads
    // nothing and returns null.
    if (length > 0 && std::fseek(stream, 0, SEEK_SET) == 0)
        bytes = ReadExactly(stream, length);
    std::fclose(stream);
    return bytes;
}
