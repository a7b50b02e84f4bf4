#include "app/project/ProjectFile.h"

#include "app/project/ProjectWriter.h"
#include "app/project/ReplaceFile.h"
#include "platform/RegularFile.h"
#include "platform/SafePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>

ProjectFileRead ReadRegularFileBytes(const std::string& path, std::string& bytes, std::size_t maxBytes) {
    // Opening a device acts (a terminal becomes the program's, /dev/ptmx
    // makes a pseudo-terminal) and opening a FIFO tells its writer: what is
    // not a regular file, wherever the links lead, is never opened.
    const std::optional<ResolvedPath> resolved = ResolvePath(path);
    struct stat info {};
    const int fd = resolved ? OpenRegularFile(resolved->path, info) : -1;
    if (fd < 0)
        return ProjectFileRead::CannotOpen;
    bytes.clear();
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return ProjectFileRead::TooLarge;
    }
    // The size can change after the fstat (a file still being written, or
    // one that says less than it holds): the bound holds for what is read.
    ProjectFileRead result = ProjectFileRead::Read;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                result = ProjectFileRead::CannotOpen;
            break;
        }
        if (static_cast<std::size_t>(got) > maxBytes - bytes.size()) {
            result = ProjectFileRead::TooLarge;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (result != ProjectFileRead::Read)
        bytes.clear();
    return result;
}

std::string ProjectTooLargeText(const std::string& path) {
    return "\"" + path + "\" is too large to be a project (more than " +
           std::to_string(kMaxProjectBytes >> 20) + " MiB).";
}

bool ReadProjectFileBytes(const std::string& path, std::string& bytes, ProjectHost& host) {
    ProjectFileRead read = ProjectFileRead::CannotOpen;
    try {
        read = ReadRegularFileBytes(path, bytes);
    } catch (const std::exception&) {
        // Memory for the file's bytes could not be had: it cannot be opened.
    }
    switch (read) {
    case ProjectFileRead::Read:
        return true;
    case ProjectFileRead::TooLarge:
        host.logError("Project \"" + path + "\" is larger than the largest project opened: not read");
        host.showMessage("File Error", ProjectTooLargeText(path));
        return false;
    case ProjectFileRead::CannotOpen:
        break;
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
