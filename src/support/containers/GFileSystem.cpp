/*
 * Shared parts of the file-system layer: node reference counting, whole-file reading built on the
 * virtual OpenNode, NodeSize and CloseFile, factories that choose a container or a folder,
 * entering a node, and rewriting a container's user header in place. The factories always
 * construct an object and report trouble through the open flag. EnterFileSystemNode takes the file
 * system by reference because it may delete it and hand back a container in its place.
 */
#include "support/containers/GFileSystem.h"

#include "support/containers/DLXFileSystem.h"
#include "support/containers/OFileSystem.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

GFSNodeBox* RetainNode(GFSNodeBox* node) {
    if (node != nullptr)
        ++node->refCount;
    return node;
}

// The count drops first, so a box that was never retained (count 0) goes to -1 and is deleted too;
// the handle is cleared in every case.
void ReleaseNode(GFSNodeBox*& node) {
    if (node != nullptr && --node->refCount < 1)
        delete node;
    node = nullptr;
}

bool GFileSystem::IsOpen() { return openFlag != 0; }

// The stream starts at the node's bytes, so exactly NodeSize bytes are read from there; the size
// is stored before the read, so a failed read still reports it.
char* GFileSystem::ReadWholeFile(GFSNodeBox*& node, int64_t* size) {
    FILE* stream = OpenNode(node);
    if (stream == nullptr)
        return nullptr;
    int64_t length = NodeSize(node);
    if (size != nullptr)
        *size = length;
    char* bytes = ReadExactly(stream, length);
    CloseFile(stream);
    return bytes;
}

char* GFileSystem::ReadExactly(FILE* stream, int64_t length) {
    // Refusing SIZE_MAX and above keeps length + 1 from wrapping round to a zero-byte allocation.
    if (length <= 0 || static_cast<uint64_t>(length) >= SIZE_MAX)
        return nullptr;
    char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (bytes == nullptr)
        return nullptr;
    // A short read is a failure, never a truncated success.
    if (std::fread(bytes, 1, static_cast<size_t>(length), stream) != static_cast<size_t>(length)) {
        std::free(bytes);
        return nullptr;
    }
    bytes[length] = '\0';
    return bytes;
}

namespace {

// A missing sub-path makes FindNode return null, which EnterFileSystemNode refuses, so it too
// clears the open flag.
void EnterSubPath(GFileSystem*& fileSystem, const char* subPath) {
    if (subPath == nullptr || !fileSystem->IsOpen())
        return;
    GFSNodeBox* node = fileSystem->FindNode(subPath);
    if (!EnterFileSystemNode(fileSystem, node))
        fileSystem->openFlag = 0;
    ReleaseNode(node);
}

}  // namespace

GFileSystem* OpenFileSystem(const char* specification, const char* subPath) {
    GFileSystem* fileSystem;
    if (specification != nullptr && specification[0] == '&')
        fileSystem = new DLXFileSystem(specification + 1);
    else
        fileSystem = new OFileSystem(specification != nullptr ? specification : "");
    EnterSubPath(fileSystem, subPath);
    return fileSystem;
}

GFileSystem* OpenFileSystemByType(const char* path, const char* subPath) {
    struct stat status {};
    GFileSystem* fileSystem;
    if (path != nullptr && stat(path, &status) == 0 && S_ISREG(status.st_mode))
        fileSystem = new DLXFileSystem(path);
    else
        fileSystem = new OFileSystem(path != nullptr ? path : "");
    EnterSubPath(fileSystem, subPath);
    return fileSystem;
}

bool EnterFileSystemNode(GFileSystem*& fileSystem, GFSNodeBox*& node) {
    if (node == nullptr || fileSystem == nullptr)
        return false;
    if (fileSystem->isContainer != 0) {
        if (!fileSystem->SelectNode(node) || !fileSystem->IsDirectory())
            return false;
        fileSystem->ChangeDirectoryToNode(node);
        return true;
    }
    // The folder is deleted only after the new container has opened, so on failure the caller
    // keeps the file system it had.
    auto* folder = dynamic_cast<OFileSystem*>(fileSystem);
    if (folder != nullptr && folder->SelectNode(node) && folder->IsFile()) {
        auto* container = new DLXFileSystem(folder->NodePath(node).c_str());
        if (!container->IsOpen()) {
            delete container;
            return false;
        }
        delete fileSystem;
        fileSystem = container;
        return true;
    }
    fileSystem->ChangeDirectoryToNode(node);
    return true;
}

bool WriteDLXUserHeader(const char* path, const void* bytes, int count) {
    if (path == nullptr || count < 0 || (count > 0 && bytes == nullptr))
        return false;
    FILE* file = std::fopen(path, "r+");
    if (file == nullptr)
        return false;
    unsigned char header[8] = {};
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header && std::memcmp(header, "qffs", 4) == 0;
    // The user-header length is the little-endian u16 at bytes 6 and 7: bytes 0x20 and 0x01 give
    // 0x0120 = 288.
    int userHeaderLength = header[6] | (header[7] << 8);
    // A cut-short container must not grow: the bytes go only where its user
    // header already lies.
    struct stat status {};
    // The checks short-circuit, so nothing is written unless the count fits the declared user
    // header and the file already reaches 16 + count; writing starts at 16, past the magic, both
    // u16 fields and the 8 reserved bytes.
    ok = ok && count <= userHeaderLength && fstat(fileno(file), &status) == 0 &&
         16 + int64_t{count} <= status.st_size && std::fseek(file, 16, SEEK_SET) == 0 &&
         std::fwrite(bytes, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}
