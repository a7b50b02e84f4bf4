/*
 * Copies a file through raw descriptors. Both files are opened first, and the destination is
 * truncated only after fstat shows that it is not the source. CopyBlocks then moves the bytes
 * through one page-aligned buffer whose size comes from the destination's block size.
 */
#include "support/files/CopyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr long kMaxBlock = 1 << 20;

// Reads until end of file and writes each chunk in full, repeating calls cut short by EINTR; true
// only once read returns 0.
bool CopyBlocks(int in, int out, char* buffer, size_t block) {
    for (;;) {
        ssize_t got = read(in, buffer, block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        size_t done = 0;
        // write may take fewer bytes than asked, so the rest of the chunk is offered again from
        // where it stopped.
        while (done < static_cast<size_t>(got)) {
            ssize_t put = write(out, buffer + done, static_cast<size_t>(got) - done);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += static_cast<size_t>(put);
        }
    }
}

}  // namespace

int CopyFile(const char* from, const char* to, int exclusive, int mode) {
    if (from == nullptr || to == nullptr)
        return 0;
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 0;
    // There is no O_TRUNC: truncating on open would empty the source when both names are the same
    // file.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive != 0 ? O_EXCL : 0);
    int out = open(to, flags, static_cast<mode_t>(mode));
    if (out < 0) {
        close(in);
        return 0;
    }
    int result = 0;
    struct stat source {};
    struct stat target {};
    // The destination is truncated only once it is known not to be the
    // source itself, so a copy onto a longer file leaves no stale tail.
    if (fstat(in, &source) == 0 && fstat(out, &target) == 0 &&
        !(source.st_dev == target.st_dev && source.st_ino == target.st_ino) && ftruncate(out, 0) == 0) {
        // A block size of 0 falls back to 4096, and 8 MiB is cut down to the 1 MiB of kMaxBlock.
        long block = target.st_blksize > 0 ? static_cast<long>(target.st_blksize) : 4096;
        if (block > kMaxBlock)
            block = kMaxBlock;
        long page = sysconf(_SC_PAGESIZE);
        void* buffer = nullptr;
        if (posix_memalign(&buffer, static_cast<size_t>(page > 0 ? page : 4096), static_cast<size_t>(block)) == 0) {
            result = CopyBlocks(in, out, static_cast<char*>(buffer), static_cast<size_t>(block)) ? 1 : 0;
            std::free(buffer);
        }
    }
    close(in);
    // A failed close of the destination turns an earlier success into 0.
    if (close(out) != 0)
        result = 0;
    return result;
}
