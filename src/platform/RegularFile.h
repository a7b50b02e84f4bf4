// Opening a file only to read what it holds. Opening a FIFO or a device is a
// side effect even when nothing waits (a terminal becomes the caller's, a
// serial port or /dev/ptmx acts, a FIFO's writer learns of it), so what is
// not a regular file is never opened at all. Any thread; no shared state.
#pragma once

#include <sys/stat.h>

#include <string>

// Opens `file` for reading (close-on-exec) when it is a regular file: it is
// looked at first (lstat), then opened without following a link put there
// in between (O_NOFOLLOW) and without blocking, and the descriptor must be
// the file looked at. `file` should be resolved (see ResolvePath): a link
// there is refused. `info` gets the descriptor's fstat. -1 when the file is
// missing, a link, not a regular file, or changed between look and open.
int OpenRegularFile(const std::string& file, struct stat& info);
