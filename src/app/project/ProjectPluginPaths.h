// The plug-in paths a project file names, found by reading it as the open
// would, without loading anything. GUI thread (no shared state).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every drummer plug-in path of the file's records (bytes as stored), in
// file order, each once. Records that only the absence of the companion
// would bring to light (its section read as drummer records) are included.
std::vector<std::string> ProjectPluginPaths(std::string_view bytes);

// The same for the version-1 reader on a whole file, the top-part readers
// on what follows the version token, and the drummer-record reader alone.
std::vector<std::string> Version1PluginPaths(std::string_view bytes);
std::vector<std::string> ProjectBodyPluginPaths(std::string_view rest, int version);
std::vector<std::string> DrummerRecordPluginPaths(std::string_view rest, int version);
