// A file that holds the current fuzz input, for readers that open files by
// path. One per process, created on first use and removed at exit.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The file's path; `tag` names it (e.g. "bank") so leftovers are traceable.
inline const std::string& FuzzInputPath(const char* tag) {
    static std::string path = [tag] {
        // Memory-backed when the machine has it: the file is rewritten on every run.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += std::string("/tandor-") + tag + "-fuzz-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd >= 0)
            close(fd);
        return pattern;
    }();
    static struct Remover {
        ~Remover() { unlink(path.c_str()); }
    } remover;
    return path;
}

// Replaces the file's contents with the input; false when it cannot be written.
inline bool WriteFuzzInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    return true;
}
