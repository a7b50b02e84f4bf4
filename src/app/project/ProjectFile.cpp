#include "app/project/ProjectFile.h"

#include "app/project/ProjectWriter.h"
#include "app/project/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace {

// O_NONBLOCK: opening a pipe with no writer, or a device, must not wait.
// Regular files read the same with it.
bool readRegularFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bytes.clear();
    char buffer[65536];
    while (ok) {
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

}  // namespace

bool ReadProjectFileBytes(const std::string& path, std::string& bytes, ProjectHost& host) {
    try {
        if (readRegularFile(path, bytes))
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
