// The program's windows on a test desktop, found by title as a user finds
// them, optionally only those of one process (two programs may show
// windows of the same title side by side).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "TestDesktop.h"

// The X window ids whose title is exactly `title` (of process `pid` only,
// when it is not 0).
std::vector<std::string> windowsNamed(const TestDesktop& desktop, const std::string& title, pid_t pid = 0);
// Waits up to `seconds` for such a window; true when one is shown.
bool waitForWindow(const TestDesktop& desktop, const std::string& title, double seconds, pid_t pid = 0);
