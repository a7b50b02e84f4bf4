// The debug log's file, opened the way a save opens a project: the log
// never lands where another user's link leads, and nothing but a regular
// file is opened (a FIFO would hold the start for good, a terminal would
// become the program's, a device would be written to). GUI thread, at start.
#pragma once

#include <cstdio>
#include <string>

// Opens `path` for writing, created (0666 less the umask) when missing and
// emptied only once it is found to be a regular file of the user's own
// (another user's file would hand them the log, which names the user's
// files). The path is looked up as SaveTarget does: a link is followed only
// when no other user could have placed it. Null, with `why` naming the file
// and the reason, otherwise.
FILE* OpenDebugLogFile(const std::string& path, std::string& why);
