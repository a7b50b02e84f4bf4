/*
 * Walks the path once, building a copy with '/' separators and calling mkdir on it at each
 * separator past `from`.
 */
#include "support/files/MakeDirectories.h"

#include <sys/stat.h>

#include <string>

void MakeDirectories(const char* path, int from, int flags) {
    if (path == nullptr)
        return;
    bool open = (flags & MAKEDIRS_OPEN_MODE) != 0;
    mode_t mode = open ? 0777 : 0775;
    mode_t oldMask = open ? umask(0) : 0;
    std::string work;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        char c = path[i];
        if (c == '/' || c == '\\') {
            // "a/b/c" with from 0 makes "a" and then "a/b"; a leading '/' at index 0 never calls
            // mkdir on the empty string.
            if (static_cast<long>(i) > from)
                mkdir(work.c_str(), mode);
            c = '/';
        }
        work += c;
    }
    if ((flags & MAKEDIRS_LAST_IS_DIRECTORY) != 0 && !work.empty() && work.back() != '/' &&
        static_cast<long>(work.size()) > from)
        mkdir(work.c_str(), mode);
    if (open)
        umask(oldMask);
}
