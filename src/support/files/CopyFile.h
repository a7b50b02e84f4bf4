// Copying a file's bytes.
#pragma once

// Copies `from` into `to`, creating `to` with `mode` when it is missing and
// truncating it when it exists (with `exclusive` non-zero it must not exist
// yet). 1 when the whole file was copied, 0 otherwise; copying a file onto
// itself fails without touching it. Calling thread; blocks on the disk.
int CopyFile(const char* from, const char* to, int exclusive, int mode);
