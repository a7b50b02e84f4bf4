// Opening URLs and documents with the desktop's default application, the
// stand-in for LaunchServices: `xdg-open` started directly (no shell), its
// exit status as the result.
#pragma once

#include <string>

namespace platform {

// GUI thread: opens a URL or an absolute file path with xdg-open and gives its
// exit status (0 = opened), 127 when the opener cannot be started. Waits at
// most a few seconds: an opener still running then counts as launched.
int DesktopOpen(const std::string& target);

// Any thread: starts argv[0] (searched in PATH) with the given arguments as
// they are, no shell involved, and with no descriptor of ours but standard
// input, output and error; waits up to waitMs for it. Gives its exit
// status, 128 + the signal when a signal ended it, 127 when it could not be
// started, 0 when it is still running at the deadline (it is reaped later).
int RunProgram(const char* const argv[], int waitMs);

// Tests: replaces the opener program (null restores "xdg-open").
void SetDesktopOpenerForTests(const char* program);

}  // namespace platform
