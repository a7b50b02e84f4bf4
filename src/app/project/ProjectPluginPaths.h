// The plug-in paths a project file names, found by reading it as the open
// would, without loading anything. GUI thread (no shared state).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a project file loads.
struct ProjectPlugins {
    // Every drummer plug-in path of the file's records (bytes as stored), in
    // file order, each once. Records that only the absence of the companion
    // would bring to light (its section read as drummer records) are
    // included.
    std::vector<std::string> drummers;
    // Whether the readers reach a companion section, which loads the
    // companion from the plug-in folders.
    bool companion = false;
};

ProjectPlugins ProjectPluginPaths(std::string_view bytes);

// The same for the version-1 reader on a whole file, the top-part readers
// on what follows the version token, and the drummer-record reader alone.
ProjectPlugins Version1PluginPaths(std::string_view bytes);
ProjectPlugins ProjectBodyPluginPaths(std::string_view rest, int version);
ProjectPlugins DrummerRecordPluginPaths(std::string_view rest, int version);
