// A configuration file whose name may be relative: it is then looked up in
// a file system (a container or a folder), among the program's resources,
// or in the source folder, in that order.
#pragma once

#include "support/containers/GFileSystem.h"
#include "support/config/RawConfigFile.h"

class ConfigFile : public RawConfigFile {
public:
    ConfigFile() = default;
    ~ConfigFile() override;

    // Open(name, null).
    bool Open(const char* name) override;
    // Opens `name`; a relative name is looked for in the file system opened
    // from `fileSystemSpec` (see OpenFileSystem), then among the resources,
    // then in the source folder, and last as given. False (after "Could not
    // open %s %s\n") when it cannot be opened.
    bool Open(const char* name, const char* fileSystemSpec);
    bool OpenStream(std::istream* stream, const char* name) override;
    // Also gives a file-system stream back and deletes the file system.
    void Close() override;

private:
    GFileSystem* fileSystem = nullptr;  // owned; the one the input came from
};

// The process-wide source folder searched for relative names (null: none,
// as in the shipped program).
void SetConfigSourceFolder(const char* folder);
