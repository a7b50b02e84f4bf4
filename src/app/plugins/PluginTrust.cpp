#include "app/plugins/PluginTrust.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace {

std::string realPath(const std::string& path) {
    if (path.empty())
        return {};
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Where a bundle sits: its folder resolved, its own name kept. A bundle the
// user linked into a plug-in folder sits there, wherever its files are.
std::string entryPlace(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return realPath(path);
    const std::string folder = realPath(slash == 0 ? "/" : path.substr(0, slash));
    if (folder.empty())
        return {};
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The places a path stands for: where it sits and where it really is.
std::vector<std::string> placesOf(const std::string& path) {
    std::vector<std::string> places;
    for (const std::string& place : {entryPlace(path), realPath(path)})
        if (!place.empty())
            places.push_back(place);
    return places;
}

bool below(const std::string& place, const std::string& folder) {
    if (folder == "/")
        return true;
    return place.size() > folder.size() && place.compare(0, folder.size(), folder) == 0 &&
           place[folder.size()] == '/';
}

}  // namespace

void PluginTrust::setFolders(const std::vector<std::string>& folders) {
    folders_.clear();
    for (const std::string& folder : folders)
        if (std::string real = realPath(folder); !real.empty())
            folders_.push_back(real);
}

void PluginTrust::rememberPicked(const std::string& path) {
    for (const std::string& place : placesOf(path))
        picked_.insert(place);
}

bool PluginTrust::isTrusted(const std::string& path) const {
    for (const std::string& place : placesOf(path)) {
        if (picked_.count(place))
            return true;
        for (const std::string& folder : folders_)
            if (below(place, folder))
                return true;
    }
    return false;
}

std::vector<std::string> PluginTrust::untrusted(const std::vector<std::string>& projectPaths) const {
    std::vector<std::string> result;
    std::set<std::string> seen;
    for (const std::string& path : projectPaths) {
        struct stat info {};
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || isTrusted(path))
            continue;
        if (seen.insert(realPath(path)).second)
            result.push_back(path);
    }
    return result;
}

void PluginTrust::beginOpen(const std::vector<std::string>& approved) {
    opening_ = true;
    approved_.clear();
    for (const std::string& path : approved)
        if (std::string real = realPath(path); !real.empty())
            approved_.insert(real);
}

void PluginTrust::endOpen() {
    opening_ = false;
    approved_.clear();
}

bool PluginTrust::mayLoad(const std::string& path) const {
    if (!opening_ || isTrusted(path))
        return true;
    const std::string real = realPath(path);
    return !real.empty() && approved_.count(real) > 0;
}
