/*
 * Opens configuration files, resolving a relative name before handing over to RawConfigFile. Open
 * first closes any open file and resets the counters. For a relative name with no input stream, it
 * tries a node inside the file system opened from fileSystemSpec, then a regular file under the
 * resources folder, then the process-wide source folder, and keeps the first path found in `name`.
 * A stream from a file-system node is returned at once and the file system is kept in `fileSystem`
 * until Close gives both back; otherwise OpenNamedFile does the opening.
 */
#include "support/config/ConfigFile.h"

#include "support/shell/ShellHelpers.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string sourceFolder;

bool IsAbsolute(const char* name) {
    // A leading slash or backslash, or a letter followed by a colon, counts as absolute: "/etc/a",
    // "\a" and "C:x" all do.
    return name[0] == '/' || name[0] == '\\' || (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void SetConfigSourceFolder(const char* folder) { sourceFolder = folder != nullptr ? folder : ""; }

ConfigFile::~ConfigFile() { ConfigFile::Close(); }

void ConfigFile::Close() {
    // The stream belongs to the file system, so it goes back through CloseFile before the file
    // system is deleted; with no file system, `file` is left to RawConfigFile::Close.
    if (fileSystem != nullptr) {
        if (file != nullptr)
            fileSystem->CloseFile(file);
        file = nullptr;
        delete fileSystem;
        fileSystem = nullptr;
    }
    RawConfigFile::Close();
}

bool ConfigFile::Open(const char* newName) { return Open(newName, nullptr); }

bool ConfigFile::OpenStream(std::istream* stream, const char* newName) {
    return RawConfigFile::OpenStream(stream, newName);
}

bool ConfigFile::Open(const char* newName, const char* fileSystemSpec) {
    if (IsOpen())
        Close();
    ResetCounters();
    if (newName == nullptr)
        newName = "";
    if (input == nullptr && !IsAbsolute(newName)) {
        LogPrintf("Not an absolute path: %s\n", newName);
        if (fileSystemSpec != nullptr) {
            GFileSystem* found = OpenFileSystem(fileSystemSpec, nullptr);
            if (found->IsOpen()) {
                GFSNodeBox* node = found->FindNode(newName);
                if (node != nullptr) {
                    int64_t size = found->Size();
                    FILE* stream = found->OpenNode(node);
                    if (stream != nullptr) {
                        // A size that is not positive, or not below INT32_MAX, is passed as 0.
                        SetByteLimit(size > 0 && size < INT32_MAX ? static_cast<int>(size) : 0);
                        file = stream;
                        name = strdup(newName);
                    }
                    ReleaseNode(node);
                }
            }
            // The file system is kept only when it supplied the stream.
            if (file == nullptr)
                delete found;
            else
                fileSystem = found;
        }
        if (name == nullptr) {
            LogPrintf(" Checking among Resources\n");
            std::string resources = GetResourcesFolder();
            if (!resources.empty() && newName[0] != '\0' && IsRegularFile(resources + "/" + newName))
                name = strdup((resources + "/" + newName).c_str());
        }
        if (name == nullptr && !sourceFolder.empty()) {
            std::string path = sourceFolder;
            // sourceFolder is not empty here, so back() has a character to read; e.g. "src" and
            // "a.cfg" give "src/a.cfg".
            char last = path.back();
            if (last != '/' && last != '\\' && last != ':')
                path += '/';
            path += newName;
            name = strdup(path.c_str());
            LogPrintf("Looking in SOURCEDIR: %s\n", name);
        }
        // Only the file-system branch sets `file`, and its stream is already open, so
        // OpenNamedFile is not called.
        if (file != nullptr)
            return true;
    }
    if (name == nullptr)
        name = strdup(newName);
    LogPrintf("Open %p %s\n", static_cast<void*>(input), name);
    return OpenNamedFile(newName);
}
