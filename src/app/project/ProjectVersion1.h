// The reader of version-1 project files: a fixed layout of lines matched in
// order, each number an integer in C's %i form (decimal, 0 octal, 0x hex).
// GUI thread.
#pragma once

#include "app/project/ProjectReader.h"

#include <string_view>

// The whole file, from its first byte.
ProjectReadResult ReadProjectVersion1(std::string_view bytes, ProjectHost& host);
