#include "app/project/ProjectFile.h"

#include "app/project/ProjectWriter.h"
#include "app/project/ReplaceFile.h"
#include "platform/RegularFile.h"
#include "platform/SafePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>

bool ReadRegularFileBytes(const std::string& path, std::string& bytes) {
    // Opening a device acts (a terminal becomes the program's, /dev/ptmx
    // makes a pseudo-terminal) and opening a FIFO tells its writer: what is
    // not a regular file, wherever the links lead, is never opened.
    const std::optional<ResolvedPath> resolved = ResolvePath(path);
    struct stat info {};
    const int fd = resolved ? OpenRegularFile(resolved->path, info) : -1;
    if (fd < 0)
        return false;
    bool ok = true;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ok;
}

bool ReadProjectFileBytes(const std::string& path, std::string& bytes, ProjectHost& host) {
    try {
        if (ReadRegularFileBytes(path, bytes))
            return true;
    } catch (const std::exception&) {
        // A file too large to hold: it cannot be opened either.
    }
    host.logError("Failed to open project \"" + path + "\"");
    host.showMessage("File Error", "Failed to open file.");
    return false;
}

ProjectReadResult ReadProjectFromBytes(const std::string& path, const std::string& bytes, ProjectHost& host) {
    try {
        return ReadProject(bytes, host);
    } catch (const std::exception&) {
        host.logError("Caught an exception when trying to open/read \"" + path + "\"");
        return {false, false};
    }
}

ProjectReadResult OpenProjectFile(const std::string& path, ProjectHost& host) {
    std::string bytes;
    if (!ReadProjectFileBytes(path, bytes, host))
        return {false, false};
    return ReadProjectFromBytes(path, bytes, host);
}

bool SaveProjectFile(const std::string& path, ProjectHost& host) {
    std::string bytes;
    std::string why;
    if (!WriteProject(host, bytes)) {
        why = "the set-up cannot be written as a project";
    } else if (!host.saveWithoutStates()) {
        host.logError("Save of project \"" + path + "\" cancelled: plug-in states cannot be stored");
        return false;
    } else if (ReplaceFileContents(path, bytes, why)) {
        return true;
    }
    host.logError("Could not save project \"" + path + "\": " + why);
    host.showMessage("File Error", "Could not create file.");
    return false;
}
