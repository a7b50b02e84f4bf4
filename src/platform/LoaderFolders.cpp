#include "platform/LoaderFolders.h"

#include "platform/LibrarySearch.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>

namespace {

// Read while the program starts, before anything could change it: the
// loader took its value then.
const std::optional<std::string> startupLibraryPath = [] {
    const char* value = std::getenv("LD_LIBRARY_PATH");
    return value ? std::optional<std::string>(value) : std::nullopt;
}();

std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return std::string();
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> subfolders() {
    std::vector<std::string> found = {"glibc-hwcaps/x86-64-v4", "glibc-hwcaps/x86-64-v3", "glibc-hwcaps/x86-64-v2"};
    std::set<std::string> listed(found.begin(), found.end());
    // Every combination of the older capability names, in the order the
    // loader joins them; the empty one is the folder itself.
    for (const char* platform : {"x86_64", "haswell", "xeon_phi"}) {
        const char* const names[] = {"tls", platform, "avx512_1", "x86_64"};
        for (unsigned mask = 15; mask > 0; --mask) {
            std::string path;
            for (unsigned bit = 0; bit < 4; ++bit)
                if (mask & (8u >> bit))
                    path += (path.empty() ? "" : "/") + std::string(names[bit]);
            if (listed.insert(path).second)
                found.push_back(path);
        }
    }
    return found;
}

std::vector<std::string> startupFolders() {
    std::vector<std::string> folders;
    if (!startupLibraryPath)
        return folders;
    const std::string origin = programFolder();
    std::set<std::string> listed;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = startupLibraryPath->find_first_of(":;", start);
        std::string entry = startupLibraryPath->substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry.empty())
            entry = ".";
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        if (std::optional<std::string> expanded = ExpandOrigin(entry, origin))
            if (listed.insert(*expanded).second)
                folders.push_back(*expanded);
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

const std::vector<std::string>& StartupLibraryFolders() {
    static const std::vector<std::string> folders = startupFolders();
    return folders;
}

const std::vector<std::string>& DefaultLibraryFolders() {
    static const std::vector<std::string> folders = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib",
                                                     "/usr/lib"};
    return folders;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}
