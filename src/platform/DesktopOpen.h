// Opening URLs and documents with the desktop's default application, the
// stand-in for LaunchServices: `xdg-open` started directly (no shell), its
// exit status as the result.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Receives the exit status of a started program (as RunProgram gives it),
// on the thread that reaped it, never the caller's.
using ProgramEnded = std::function<void(int status)>;

// Any thread: opens a URL or an absolute file path with xdg-open and gives its
// exit status (0 = opened), 127 when the opener cannot be started. Waits at
// most a few seconds: an opener still running then counts as launched.
int DesktopOpen(const std::string& target);

// Any thread, returns at once: starts xdg-open on the target and gives 0, or
// 127 when it cannot be started. Some desktops' xdg-open runs until the
// viewer is closed; a thread of its own waits for it and then, when given,
// calls whenEnded with its exit status.
int StartDesktopOpen(const std::string& target, ProgramEnded whenEnded = nullptr);

// Any thread: starts argv[0] (searched in PATH) with the given arguments as
// they are, no shell involved, and with no descriptor of ours but standard
// input, output and error; waits up to waitMs for it. Gives its exit
// status, 128 + the signal when a signal ended it, 127 when it could not be
// started, 0 when it is still running at the deadline (it is reaped later).
int RunProgram(const char* const argv[], int waitMs);

// Any thread, returns at once: starts argv[0] as RunProgram does and gives 0,
// or 127 when it could not be started. A thread of its own reaps it and
// then calls whenEnded (if any) with the status RunProgram would give.
int StartProgram(const char* const argv[], ProgramEnded whenEnded);

// Tests: replaces the opener program (null restores "xdg-open").
void SetDesktopOpenerForTests(const char* program);

}  // namespace platform
