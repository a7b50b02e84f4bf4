/*
 * Opens the debug log through SaveTarget's path lookup and hands back a stdio stream, or null with
 * the reason in `why`.
 */
#include "app/shell/DebugLogFile.h"

#include "platform/SaveTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FILE* OpenDebugLogFile(const std::string& path, std::string& why) {
    SaveTarget target;
    if (!target.find(path, why))
        return nullptr;
    const int fd = target.openRegular(O_WRONLY | O_CREAT, 0666, why);
    if (fd < 0)
        return nullptr;
    // Emptied here rather than with O_TRUNC, so nothing is cut before openRegular has accepted the
    // file.
    if (::ftruncate(fd, 0) != 0) {
        why = "Cannot empty \"" + path + "\": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "w");
    // On failure the descriptor is closed here, and the null `file` is what gets returned.
    if (!file) {
        why = "Cannot open \"" + path + "\": " + std::strerror(errno);
        ::close(fd);
    }
    return file;
}
