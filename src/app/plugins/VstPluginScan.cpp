/*
 * Decides whether any VST plug-in is installed by scanning the configured plug-in folders without
 * loading anything. Each non-empty folder is walked to a bundle's depth, and every file whose name
 * ends in ".so" in any case is passed to HasVstEntry. The scan stops at the first match. One entry
 * budget is shared across all folders, so after a crowded folder the later ones are hardly looked
 * at.
 */
#include "app/plugins/VstPluginScan.h"

#include "app/shell/PluginFolders.h"
#include "platform/ElfVstEntry.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// "Name.vst/Contents/x86_64-linux/Name.so": three folders below a plug-in
// folder.
constexpr int kMaxDepth = 3;
// A folder such as /usr/lib may hold a great many entries: the look stops
// after these, as if nothing had been found.
constexpr int kMaxEntries = 20000;

bool endsWithSo(const std::string& name) {
    if (name.size() < 3)
        return false;
    std::string tail = name.substr(name.size() - 3);
    // Case-insensitive, so "Name.SO" also counts.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".so";
}

bool folderHolds(const fs::path& folder, int& entriesLeft) {
    std::error_code error;
    // A folder that cannot be opened sets error, the loop never runs, and the folder counts as
    // empty.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        // Every entry counts, folders included. Once the budget is spent, each further folder
        // stops at its first entry.
        if (--entriesLeft < 0)
            return false;
        // Folders at depth 3 are listed but not entered, so the deepest file reached is the
        // bundle's .so.
        if (it.depth() >= kMaxDepth)
            it.disable_recursion_pending();
        const fs::path& path = it->path();
        // The cheap name test runs first, so only .so files are opened.
        if (endsWithSo(path.filename().string()) && HasVstEntry(path.string()))
            return true;
    }
    return false;
}

}  // namespace

bool PluginFoldersHoldVstPlugin() {
    int entriesLeft = kMaxEntries;
    for (const wxString& folder : vstSearchPaths) {
        if (folder.empty())
            continue;
        // The folder is turned into a path through its UTF-8 bytes.
        if (folderHolds(fs::path(std::string(folder.utf8_str().data())), entriesLeft))
            return true;
    }
    return false;
}
