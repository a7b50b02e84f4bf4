// A folder of the operating system read through the GFileSystem interface.
// Node paths are relative to the current directory at the time they were
// made. Keeps at most one directory scan and one stat result.
#pragma once

#include "support/files/DirectoryScan.h"
#include "support/containers/GFileSystem.h"

#include <sys/stat.h>

#include <memory>
#include <string>

// A folder entry.
class OFSNodeBox : public GFSNodeBox {
public:
    OFSNodeBox(std::string path_, int nameOffset_) : path(std::move(path_)), nameOffset(nameOffset_) {}

    std::string path;  // relative to the current directory when made
    int nameOffset;    // where NodeName starts inside `path`
};

class OFileSystem : public GFileSystem {
public:
    // `root` is the folder; an empty root gives a file system that is not open.
    explicit OFileSystem(const char* root);
    ~OFileSystem() override;

    bool IsOpen() override;
    // Current directory := root + "/" + path (the root for a null path);
    // nothing is tested.
    void ChangeDirectory(const char* path) override;
    void ChangeDirectoryToNode(GFSNodeBox*& node) override;
    GFSNodeBox* FindNode(const char* path) override;
    // Stats the node into the stat cache; while a scan is open the
    // current-entry queries still answer for the scan's entry.
    bool SelectNode(GFSNodeBox*& node) override;
    void OpenDirectory(const char* pattern, int wildcard) override;
    void OpenNodeDirectory(GFSNodeBox*& node, const char* pattern, int wildcard) override;
    GFSNodeBox* NextEntry() override;
    const char* NodeName(GFSNodeBox*& node) override;
    bool IsDirectory() override;
    bool IsFile() override;
    int64_t Size() override;
    int64_t NodeSize(GFSNodeBox*& node) override;
    FILE* OpenNode(GFSNodeBox*& node) override;
    void CloseFile(FILE* stream) override;
    char* ReadWholeFile(GFSNodeBox*& node, int64_t* size) override;

    // Current directory + "/" + name (the current directory for a null or
    // empty name); valid until the next call.
    const std::string& FullPath(const char* name);
    // The full path of a node (empty for a node of another kind).
    std::string NodePath(GFSNodeBox*& node);

private:
    void CloseScan();
    const struct stat* CurrentStat();

    std::string root;
    std::string currentDirectory;
    std::string listedFolder;
    std::unique_ptr<DirectoryScan> scan;
    bool statValid = false;
    struct stat statBuffer {};
    std::string scratch;
};
