#include "platform/LibrarySearch.h"

#include "platform/SafePath.h"

#include <cctype>
#include <optional>

namespace {

bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether another user could put a library where `entry` (a search folder
// or a needed path) leads for an executable in the folder `origin`.
bool othersCanPlace(const std::string& entry, const std::string& origin) {
    if (entry.empty())
        return true;
    const std::optional<std::string> expanded = ExpandOrigin(entry, origin);
    if (!expanded || expanded->front() != '/')
        return true;
    return OthersCanPlaceAt(*expanded);
}

}  // namespace

std::optional<std::string> ExpandOrigin(const std::string& text, const std::string& origin) {
    static const std::string braced = "${ORIGIN}";
    static const std::string plain = "$ORIGIN";
    std::string expanded;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '$') {
            expanded += text[i++];
        } else if (text.compare(i, braced.size(), braced) == 0) {
            expanded += origin;
            i += braced.size();
        } else if (text.compare(i, plain.size(), plain) == 0 &&
                   (i + plain.size() == text.size() || !isNameCharacter(text[i + plain.size()]))) {
            expanded += origin;
            i += plain.size();
        } else {
            return std::nullopt;
        }
    }
    return expanded;
}

bool OthersCanChooseLibraries(const std::string& executable, const ElfFileFacts& facts) {
    const std::size_t slash = executable.find_last_of('/');
    const std::string origin =
        slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : executable.substr(0, slash);
    for (const std::string& searchPath : facts.searchPaths) {
        // "a::b" and a trailing ':' hold empty entries, which the loader
        // takes as the folder the program runs in.
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = searchPath.find(':', start);
            const std::string entry = searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (othersCanPlace(entry, origin))
                return true;
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    // A name without '/' is looked for in the search path above and in the
    // user's and the system's folders; one with '/' is opened as it stands.
    for (const std::string& name : facts.needed)
        if (name.find('/') != std::string::npos && othersCanPlace(name, origin))
            return true;
    return false;
}
