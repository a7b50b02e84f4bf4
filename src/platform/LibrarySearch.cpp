#include "platform/LibrarySearch.h"

#include "platform/SafePath.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

std::atomic<std::size_t> fileBound{LibraryWalkBounds().files};
std::atomic<std::size_t> depthBound{LibraryWalkBounds().depth};

bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The folder "$ORIGIN" stands for in an object found at `path`.
std::string originOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Every folder of the search paths, as the object carries it. "a::b" and a
// trailing ':' hold empty entries, which the loader takes as the folder the
// program runs in.
std::vector<std::string> searchEntries(const ElfFileFacts& facts) {
    std::vector<std::string> entries;
    for (const std::string& searchPath : facts.searchPaths) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = searchPath.find(':', start);
            entries.push_back(
                searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    return entries;
}

// `entry` (a search folder or a needed path) as the loader reads it for an
// object in the folder `origin`: nothing when it is not an absolute path
// once "$ORIGIN" is expanded.
std::optional<std::string> placeOf(const std::string& entry, const std::string& origin) {
    std::optional<std::string> expanded = ExpandOrigin(entry, origin);
    if (!expanded || expanded->empty() || expanded->front() != '/')
        return std::nullopt;
    return expanded;
}

// Whether another user could put a library where `entry` leads for an
// object in the folder `origin`.
bool othersCanPlace(const std::string& entry, const std::string& origin) {
    const std::optional<std::string> place = placeOf(entry, origin);
    return !place || OthersCanPlaceAt(*place);
}

// A library taken in the walk, with the folders its needed names are looked
// for in besides its own: those of the objects that brought it in.
struct Taken {
    std::string asFound;  // the path it is found by: its folder is "$ORIGIN"
    ElfFileFacts facts;
    std::vector<std::string> inherited;
    std::size_t depth = 0;  // the plug-in is 0, what it needs 1, and so on
};

}  // namespace

void SetLibraryWalkBounds(const LibraryWalkBounds& bounds) {
    fileBound = bounds.files;
    depthBound = bounds.depth;
}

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

bool OthersCanChooseOwnLibraries(const std::string& object, const ElfFileFacts& facts) {
    const std::string origin = originOf(object);
    for (const std::string& entry : searchEntries(facts))
        if (othersCanPlace(entry, origin))
            return true;
    // A name without '/' is looked for in the search path above and in the
    // user's and the system's folders; one with '/' is opened as it stands.
    for (const std::string& name : facts.needed)
        if (name.find('/') != std::string::npos && othersCanPlace(name, origin))
            return true;
    return false;
}

bool OthersCanChooseLibraries(const std::string& executable, const ElfFileFacts& facts) {
    if (OthersCanChooseOwnLibraries(executable, facts))
        return true;
    const std::size_t maxFiles = fileBound;
    const std::size_t maxDepth = depthBound;
    // The loader maps an object once, whatever path leads to it.
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen{{facts.device, facts.inode}};
    std::size_t taken = 0;
    // Breadth first, as the loader maps what is needed: a library reached
    // by two objects counts as brought in by the first, as there.
    std::deque<Taken> pending;
    pending.push_back({executable, facts, {}, 0});
    while (!pending.empty()) {
        const Taken object = std::move(pending.front());
        pending.pop_front();
        const std::string origin = originOf(object.asFound);
        std::vector<std::string> folders;
        for (const std::string& entry : searchEntries(object.facts))
            if (std::optional<std::string> folder = placeOf(entry, origin))
                folders.push_back(std::move(*folder));
        folders.insert(folders.end(), object.inherited.begin(), object.inherited.end());
        for (const std::string& name : object.facts.needed) {
            std::vector<std::string> candidates;
            if (name.find('/') != std::string::npos) {
                if (std::optional<std::string> place = placeOf(name, origin))
                    candidates.push_back(std::move(*place));
            } else {
                for (const std::string& folder : folders)
                    candidates.push_back(folder + "/" + name);
            }
            for (const std::string& candidate : candidates) {
                // Nothing there: the loader looks on, and so do we.
                const std::optional<ResolvedPath> resolved = ResolvePath(candidate);
                if (!resolved)
                    continue;
                if (resolved->othersCanChange)
                    return true;
                // No regular ELF file: the loader maps nothing from it.
                std::optional<ElfFileFacts> library = ReadElfFile(resolved->path);
                if (!library || !seen.insert({library->device, library->inode}).second)
                    continue;
                if (++taken > maxFiles || object.depth + 1 > maxDepth)
                    return true;
                if (OthersCanChooseOwnLibraries(candidate, *library))
                    return true;
                pending.push_back({candidate, std::move(*library), folders, object.depth + 1});
            }
        }
    }
    return false;
}
