#include "platform/FileNameCase.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, const std::string& name) {
    // Only a name of an entry of the folder itself: "." and ".." name the
    // folder and its parent, a '/' another folder, and a NUL byte would end
    // the name early for the kernel.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos ||
        folder.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::error_code ec;
    // A dangling link counts as an entry too: what it names is the caller's
    // to find missing.
    if (fs::exists(fs::symlink_status(fs::path(folder) / name, ec))) {
        return name;
    }
    std::optional<std::string> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualIgnoringCase(entry, name) && (!found || entry < *found)) {
            found = std::move(entry);
        }
    }
    return found;
}
