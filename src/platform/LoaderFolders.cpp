/*
 * Supplies the folders the dynamic loader searches besides an object's own: the hwcaps and
 * capability subfolders tried below each folder, the LD_LIBRARY_PATH folders as the program
 * started with them, and the fixed system folders. LD_LIBRARY_PATH is captured during static
 * initialization. A test may replace it under seamLock, and StartupLibraryFolders re-reads that
 * replacement on every call but computes the real value only once. Entries are split on ':' or
 * ';', trailing slashes are trimmed, and duplicates are dropped, keeping first order.
 */
#include "platform/LoaderFolders.h"

#include "platform/LoaderTokens.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace {

// Read while the program starts, before anything could change it: the
// loader took its value then.
const std::optional<std::string> startupLibraryPath = [] {
    const char* value = std::getenv("LD_LIBRARY_PATH");
    return value ? std::optional<std::string>(value) : std::nullopt;
}();

std::mutex seamLock;
// An empty outer optional means the startup value is used; an inner nullopt means LD_LIBRARY_PATH
// is treated as unset.
std::optional<std::optional<std::string>> seamLibraryPath;  // set by a test

std::string programFolder() {
    std::string path(4096, '\0');
    // readlink adds no NUL, and a length that fills the whole buffer may be truncated, so it is
    // rejected.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return std::string();
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    // For example, "/usr/bin/app" gives "/usr/bin", and "/app" gives "/".
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> subfolders() {
    std::vector<std::string> found = {"glibc-hwcaps/x86-64-v4", "glibc-hwcaps/x86-64-v3", "glibc-hwcaps/x86-64-v2"};
    std::set<std::string> listed(found.begin(), found.end());
    // Every combination of the older capability names, in the order the
    // loader joins them; the empty one is the folder itself.
    for (const std::string& platform : LoaderPlatforms()) {
        const char* const names[] = {"tls", platform.c_str(), "avx512_1", "x86_64"};
        // Masks run from 15 down to 1, and bit value 8 picks "tls". For example, mask 9 gives
        // "tls/x86_64". Mask 0 would be the folder itself, so it is skipped.
        for (unsigned mask = 15; mask > 0; --mask) {
            std::string path;
            for (unsigned bit = 0; bit < 4; ++bit)
                if (mask & (8u >> bit))
                    path += (path.empty() ? "" : "/") + std::string(names[bit]);
            // Paths without the platform name, such as "tls", recur for each platform and are
            // listed once.
            if (listed.insert(path).second)
                found.push_back(path);
        }
    }
    return found;
}

std::vector<std::string> foldersOf(const std::string& libraryPath) {
    std::vector<std::string> folders;
    if (libraryPath.empty())
        return folders;  // as if it were not set
    std::set<std::string> listed;
    const auto add = [&](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (listed.insert(folder).second)
            folders.push_back(std::move(folder));
    };
    std::string origin;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = libraryPath.find_first_of(":;", start);
        const std::string entry = libraryPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry.empty()) {
            // The empty folder is kept; JoinPath then yields the bare name, taken from wherever
            // the program runs.
            add(std::string());
        } else {
            // An entry whose "$ORIGIN" the loader cannot fill in is left out.
            const bool hasOrigin = ExpandOriginToken(entry, std::string()) != entry;
            if (hasOrigin && origin.empty())
                origin = programFolder();
            if (!hasOrigin || !origin.empty())
                for (std::string& expanded : LoaderExpansions(entry, origin))
                    if (!expanded.empty())
                        add(std::move(expanded));
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return folders;
}

}  // namespace

const std::vector<std::string>& LoaderSubfolders() {
    static const std::vector<std::string> folders = subfolders();
    return folders;
}

std::vector<std::string> StartupLibraryFolders() {
    {
        std::lock_guard<std::mutex> hold(seamLock);
        if (seamLibraryPath)
            return *seamLibraryPath ? foldersOf(**seamLibraryPath) : std::vector<std::string>();
    }
    static const std::vector<std::string> folders =
        startupLibraryPath ? foldersOf(*startupLibraryPath) : std::vector<std::string>();
    return folders;
}

void SetStartupLibraryPath(std::optional<std::string> value) {
    std::lock_guard<std::mutex> hold(seamLock);
    seamLibraryPath = std::move(value);
}

void UseStartupLibraryPath() {
    std::lock_guard<std::mutex> hold(seamLock);
    seamLibraryPath.reset();
}

const std::vector<std::string>& DefaultLibraryFolders() {
    static const std::vector<std::string> folders = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib",
                                                     "/usr/lib"};
    return folders;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // For example, "/lib" and "x.so" give "/lib/x.so"; an empty folder gives just "x.so".
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}
