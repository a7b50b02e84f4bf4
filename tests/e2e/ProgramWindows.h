// The program's windows on a test desktop, found by title as a user finds
// them, optionally only those of one process (two programs may show
// windows of the same title side by side).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "ProgramProcess.h"
#include "TestDesktop.h"

// The X window ids whose title is exactly `title` (of process `pid` only,
// when it is not 0).
std::vector<std::string> windowsNamed(const TestDesktop& desktop, const std::string& title, pid_t pid = 0);
// Waits up to `seconds` for such a window; true when one is shown.
bool waitForWindow(const TestDesktop& desktop, const std::string& title, double seconds, pid_t pid = 0);
// Closes the program's main window through the window manager and answers
// the save question with Return (Save) whenever it shows, until the
// program ends or `seconds` pass. True when the question was answered.
bool closeAnsweringSave(const TestDesktop& desktop, ProgramProcess& program, double seconds);
