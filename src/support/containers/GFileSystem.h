// A small read-only file-system interface over a container file
// (DLXFileSystem) or a folder (OFileSystem): a current directory, path
// lookup, listing with a prefix or wildcard pattern, and streams for
// reading files. The owner deletes a file system directly. One thread at a
// time per file system.
#pragma once

#include "support/containers/GFSNodeBox.h"

#include <cstdint>
#include <cstdio>

class GFileSystem : public GFSRefCounted {
public:
    ~GFileSystem() override = default;

    // True while the file system can be used.
    virtual bool IsOpen();
    // Makes `path` the current directory.
    virtual void ChangeDirectory(const char* path) = 0;
    // Makes a directory node the current directory.
    virtual void ChangeDirectoryToNode(GFSNodeBox*& node) = 0;
    // The entry at `path` from the current directory (count 1), or null.
    // It becomes the current entry.
    virtual GFSNodeBox* FindNode(const char* path) = 0;
    // Makes `node` the current entry; true when it can be had.
    virtual bool SelectNode(GFSNodeBox*& node) = 0;
    // Starts listing the current directory: a null, empty or "*" pattern
    // lists everything; with `wildcard` (or a leading '*') the pattern is
    // matched with WildcardMatch, else it is a name prefix.
    virtual void OpenDirectory(const char* pattern, int wildcard) = 0;
    // Starts listing the directory `node`.
    virtual void OpenNodeDirectory(GFSNodeBox*& node, const char* pattern, int wildcard) = 0;
    // The next listed entry (count 1), or null at the end. It becomes the
    // current entry.
    virtual GFSNodeBox* NextEntry() = 0;
    // The node's name as listed (past a prefix pattern), valid as long as the node.
    virtual const char* NodeName(GFSNodeBox*& node) = 0;
    // Kind and size of the current entry.
    virtual bool IsDirectory() = 0;
    virtual bool IsFile() = 0;
    virtual int64_t Size() = 0;
    // Size of the node's file; 0 when it cannot be had.
    virtual int64_t NodeSize(GFSNodeBox*& node) = 0;
    // A stream at the start of the node's bytes, or null. For a container the
    // stream is the container's own: it is valid until the next operation on
    // this file system and must be read only up to the node's size. Give it
    // back with CloseFile.
    virtual FILE* OpenNode(GFSNodeBox*& node) = 0;
    virtual void CloseFile(FILE* stream) = 0;
    // The node's whole contents with a NUL after them (release with free()),
    // or null when the node cannot be read whole or is empty. `size`, when
    // given, receives the size (also when only the allocation failed).
    virtual char* ReadWholeFile(GFSNodeBox*& node, int64_t* size);

    // `length` bytes from the stream's position with a NUL after them
    // (release with free()); null when length is not above 0, the
    // allocation fails or the read comes up short.
    static char* ReadExactly(FILE* stream, int64_t length);

    short isContainer = 0;  // 1 for a container file
    short openFlag = 1;     // cleared when opening a sub-path failed
};

// Opens a file system from a specification: "&path" is a container file,
// anything else a folder used as the root. A sub-path, when given, is then
// entered (EnterFileSystemNode); a failure clears the open flag. Never null;
// test IsOpen. The caller deletes the result.
GFileSystem* OpenFileSystem(const char* specification, const char* subPath);

// As OpenFileSystem, choosing a container when `path` names a regular file.
GFileSystem* OpenFileSystemByType(const char* path, const char* subPath);

// Enters `node`: a directory becomes the current directory; in a folder, a
// regular file is opened as a container that replaces `fileSystem` (the old
// one is deleted). False when the node cannot be entered.
bool EnterFileSystemNode(GFileSystem*& fileSystem, GFSNodeBox*& node);

// Writes `count` bytes over the user header of the container at `path`;
// true when all were written. Refuses a count beyond the container's
// user-header length; the header fields are not changed.
bool WriteDLXUserHeader(const char* path, const void* bytes, int count);
