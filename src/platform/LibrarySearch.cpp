#include "platform/LibrarySearch.h"

#include "platform/LoaderCache.h"
#include "platform/LoaderFolders.h"
#include "platform/LoaderTokens.h"
#include "platform/SafePath.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::mutex settingsLock;
LibraryWalkBounds currentBounds;
std::function<void(const std::string&)> walkSeam;
std::string cacheFile = "/etc/ld.so.cache";

// The folder "$ORIGIN" stands for in an object found at `path`.
std::string originOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Every folder of `searchPaths` as the object carries it, each once, in
// order. "a::b" and a trailing ':' hold empty entries, which the loader
// takes as the folder the program runs in.
std::vector<std::string> searchEntries(const std::vector<std::string>& searchPaths) {
    std::vector<std::string> entries;
    std::set<std::string> listed;
    for (const std::string& searchPath : searchPaths) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = searchPath.find(':', start);
            std::string entry =
                searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (listed.insert(entry).second)
                entries.push_back(std::move(entry));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    return entries;
}

// `text` (a search folder or a path a name becomes) once its tokens are
// filled in, as a place to look at: nothing when it is not an absolute
// path. A folder's trailing '/' goes, as in the loader.
std::optional<std::string> absolutePlace(std::string text) {
    if (text.empty() || text.front() != '/')
        return std::nullopt;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// `entry` (a search folder or a name holding '/') as the loader reads it
// for an object in the folder `origin`, when no other user could have a
// say in it: nothing when it is not an absolute path once "$ORIGIN" is
// expanded, or still holds a '$'.
std::optional<std::string> placeOf(const std::string& entry, const std::string& origin) {
    std::optional<std::string> expanded = ExpandOrigin(entry, origin);
    return expanded ? absolutePlace(std::move(*expanded)) : std::nullopt;
}

// Whether the loader of this program would map the object (another class or
// machine it passes over).
bool runsHere(const ElfFileFacts& facts) { return facts.is64 && facts.machine == EM_X86_64; }

// No file name is longer (NAME_MAX): a needed name longer than this can be
// found nowhere.
constexpr std::size_t kMaxFileName = 255;
// Bounds no real object comes near, which keep a crafted one from making the
// walk hold a great deal of memory: the folders one name is looked for in,
// and the bytes of all paths looked at.
constexpr std::size_t kMaxFolders = 1024;
constexpr std::size_t kMaxLookedAtBytes = 16 << 20;

// A search folder and whether what lies in it is judged: it is named by an
// object that is the plug-in's or found in judged folders; not by one of
// the system's.
struct Folder {
    std::string path;
    bool judged = false;
};

// The RPATH folders an object passes on to what it brings in: its own, then
// those it inherited. Shared by every object below it, never copied.
struct Chain {
    std::vector<Folder> folders;
    std::shared_ptr<const Chain> up;
};
using ChainPtr = std::shared_ptr<const Chain>;

// An object taken in the walk.
struct Taken {
    std::string asFound;  // the path it is found by: its folder is "$ORIGIN"
    ElfFileFacts facts;
    bool judged = false;
    // Where what it needs is looked for after its own RPATH, unless it has
    // a RUNPATH: the RPATH of the objects that brought it in.
    ChainPtr inherited;
    std::size_t depth = 0;  // the plug-in is 0, what it needs 1, and so on
};

// What is at one path looked at.
struct Look {
    bool judged = false;
    std::optional<std::string> found;   // resolved
    std::optional<ElfFileFacts> facts;  // of a regular ELF file there
};

class Walker {
public:
    Walker(const LibraryWalkBounds& bounds, std::string cacheFile)
        : bounds_(bounds),
          deadline_(std::chrono::steady_clock::now() + bounds.time),
          cacheFile_(std::move(cacheFile)),
          startupFolders_(StartupLibraryFolders()) {}

    LibraryWalk run(const std::string& executable, const ElfFileFacts& facts) {
        take({executable, facts, true, nullptr, 0});
        while (!pending_.empty() && !pastBound_) {
            Taken object = std::move(pending_.front());
            pending_.pop_front();
            walkNeeds(object);
        }
        result_.verdict = othersCan_   ? LibraryVerdict::OthersCanChoose
                          : pastBound_ ? LibraryVerdict::NotJudgedInTime
                                       : LibraryVerdict::OwnOnly;
        return std::move(result_);
    }

private:
    void take(Taken object) {
        // The loader maps a file once: by the first path that leads to it,
        // for the first object that needs it. The walk takes every way it
        // may have come: each folder it is found in, each chain above it.
        if (!taken_.insert({object.facts.device, object.facts.inode, originOf(object.asFound), object.inherited.get()})
                 .second)
            return;
        if (taken_.size() > bounds_.files || object.depth > bounds_.depth) {
            pastBound_ = true;
            return;
        }
        if (object.judged && othersCanChooseOwn(object))
            othersCan_ = true;
        pending_.push_back(std::move(object));
    }

    // Whether what `object` carries itself lets another user choose a
    // library: a folder of its search paths, or a name it has opened as a
    // path, that is empty or relative (taken from wherever the program
    // runs), still holds a '$' once "$ORIGIN" is read (such as "$LIB" or
    // "$PLATFORM"), or names a place where another user could put a library
    // (see OthersCanPlaceAt; a folder that does not exist yet is judged by
    // who could create it); or a name it has that could not be read. False
    // once past the time bound, which ends the walk.
    bool othersCanChooseOwn(const Taken& object) {
        const ElfFileFacts& facts = object.facts;
        // A plug-in that exports nothing is never handed to the loader (see
        // Bundle::loadExecutable): what it would have read there is moot.
        if (facts.unreadableNames && (object.depth > 0 || facts.hasSymbolTables))
            return true;
        const std::string origin = originOf(object.asFound);
        for (const std::string& entry : searchEntries(AllSearchPaths(facts))) {
            if (pastDeadline())
                return false;
            const std::optional<std::string> place = placeOf(entry, origin);
            if (!place || OthersCanPlaceAt(*place))
                return true;
        }
        // A name without '/' is looked for in the search path above and in
        // the user's and the system's folders; one with '/' is opened as it
        // stands.
        for (const std::string& name : MappedNames(facts)) {
            const std::optional<std::string> expanded = ExpandOrigin(name, origin);
            if (!expanded)
                return true;
            if (expanded->find('/') == std::string::npos)
                continue;
            if (pastDeadline())
                return false;
            const std::optional<std::string> place = absolutePlace(*expanded);
            if (!place || OthersCanPlaceAt(*place))
                return true;
        }
        return false;
    }

    // The folders of `searchPaths` for an object in `origin`, each once; empty
    // past a bound.
    std::vector<Folder> foldersOf(const std::vector<std::string>& searchPaths, const std::string& origin,
                                  bool judged) {
        std::vector<Folder> folders;
        for (const std::string& entry : searchEntries(searchPaths))
            for (std::string& expanded : LoaderExpansions(entry, origin))
                if (std::optional<std::string> folder = absolutePlace(std::move(expanded)))
                    folders.push_back({std::move(*folder), judged});
        if (folders.size() > kMaxFolders) {
            pastBound_ = true;
            folders.clear();
        }
        return folders;
    }

    // Every folder of a chain, nearest first, each once (judged when any
    // object names it so).
    std::vector<Folder> flatten(const ChainPtr& chain) {
        std::vector<Folder> folders;
        std::map<std::string, std::size_t> at;
        for (const Chain* link = chain.get(); link; link = link->up.get())
            for (const Folder& folder : link->folders) {
                const auto [it, isNew] = at.try_emplace(folder.path, folders.size());
                if (isNew)
                    folders.push_back(folder);
                else
                    folders[it->second].judged = folders[it->second].judged || folder.judged;
                if (folders.size() > kMaxFolders) {
                    pastBound_ = true;
                    return {};
                }
            }
        return folders;
    }

    void walkNeeds(const Taken& object) {
        const std::string origin = originOf(object.asFound);
        const bool hasRunPath = !object.facts.runPaths.empty();
        std::vector<Folder> own =
            foldersOf(hasRunPath ? object.facts.runPaths : object.facts.rPaths, origin, object.judged);
        // What this object passes on to what it brings in: its RPATH and
        // what it inherited, never its RUNPATH.
        ChainPtr passedOn = object.inherited;
        if (!hasRunPath && !own.empty()) {
            passedOn = std::make_shared<const Chain>(Chain{own, object.inherited});
            chains_.push_back(passedOn);
        }
        const std::vector<Folder> folders = hasRunPath ? std::move(own) : flatten(passedOn);
        std::set<std::string> names;
        for (const std::string& written : MappedNames(object.facts)) {
            for (std::string& name : LoaderExpansions(written, origin)) {
                if (pastBound_)
                    return;
                if (names.insert(name).second)
                    lookFor(name, object, folders, hasRunPath, passedOn);
            }
        }
    }

    // Takes every file the loader could map for the name `name` (its tokens
    // filled in) of `object`, looked for in `folders`.
    void lookFor(const std::string& name, const Taken& object, const std::vector<Folder>& folders, bool hasRunPath,
                 const ChainPtr& passedOn) {
        bool found = false;
        const auto takeFrom = [&](const std::string& path, bool judged) {
            const Look* look = lookAt(path, judged);
            if (look && look->facts) {
                take({absolute(path), *look->facts, judged, passedOn, object.depth + 1});
                found = found || runsHere(*look->facts);
            }
        };
        if (name.find('/') != std::string::npos) {
            // A relative path is opened from whatever folder the program
            // runs in (the object's own judging counts it as another
            // user's choice): there is nothing here to look at.
            if (std::optional<std::string> path = absolutePlace(name))
                takeFrom(*path, object.judged);
            return;
        }
        if (name.size() > kMaxFileName)
            return;
        for (const Folder& folder : folders) {
            for (const std::string& subfolder : LoaderSubfolders())
                takeFrom(JoinPath(folder.path, subfolder + "/" + name), folder.judged);
            takeFrom(JoinPath(folder.path, name), folder.judged);
        }
        // LD_LIBRARY_PATH comes after an RPATH, but before a RUNPATH.
        if (!found || hasRunPath)
            found = takeFromSystem(startupFolders_, name, takeFrom) || found;
        if (!found) {
            if (!cache_)
                cache_ = LoaderCache::read(cacheFile_);
            for (const std::string& path : cache_->pathsOf(name))
                takeFrom(path, false);
        }
        if (!found)
            takeFromSystem(DefaultLibraryFolders(), name, takeFrom);
    }

    // Looks for `name` where the loader looks in `folders` and takes the
    // first file it would map, as the loader does. False when none.
    template <typename TakeFrom>
    bool takeFromSystem(const std::vector<std::string>& folders, const std::string& name, TakeFrom& takeFrom) {
        for (const std::string& folder : folders) {
            for (const std::string& subfolder : LoaderSubfolders()) {
                const std::string path = JoinPath(folder, subfolder + "/" + name);
                takeFrom(path, false);
                if (mapsFrom(path))
                    return true;
            }
            const std::string path = JoinPath(folder, name);
            takeFrom(path, false);
            if (mapsFrom(path))
                return true;
        }
        return false;
    }

    // Whether the loader would map the file at `path`, looked at before.
    bool mapsFrom(const std::string& path) const {
        const auto it = looks_.find(path);
        return it != looks_.end() && it->second.facts && runsHere(*it->second.facts);
    }

    // What is at `path`, looked at once, judged when `judged`; null past a
    // bound.
    const Look* lookAt(const std::string& path, bool judged) {
        if (pastDeadline())
            return nullptr;
        auto it = looks_.find(path);
        const bool isNew = it == looks_.end();
        if (isNew) {
            if (looks_.size() >= bounds_.candidates || lookedAtBytes_ + path.size() > kMaxLookedAtBytes) {
                pastBound_ = true;
                return nullptr;
            }
            it = looks_.emplace(path, Look()).first;
            result_.lookedAt.insert(path);
            lookedAtBytes_ += path.size();
        }
        Look& look = it->second;
        if (judged && !look.judged) {
            look.judged = true;
            const Place place = placeOfCandidate(path);
            othersCan_ = othersCan_ || place.othersCanPlace;
            if (isNew)
                look.found = place.found;
        } else if (isNew) {
            look.found = systemFile(path);
        }
        if (isNew && look.found)
            look.facts = ReadElfFile(*look.found);
        return &look;
    }

    // LookAtPlace of a path in a search folder. What a missing subfolder
    // would hold is judged by where it is missing, the same for every name
    // looked for there: it is judged once.
    Place placeOfCandidate(const std::string& path) {
        const std::string folder = originOf(path);
        const auto known = missingFolders_.find(folder);
        if (known != missingFolders_.end())
            return known->second;
        const Place place = LookAtPlace(path);
        struct stat info {};
        if (!place.found && (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
            missingFolders_.emplace(folder, place);
        return place;
    }

    // Whether the walk is past a bound, the time bound checked now.
    bool pastDeadline() {
        if (!pastBound_ && std::chrono::steady_clock::now() > deadline_)
            pastBound_ = true;
        return pastBound_;
    }

    // `path` as the loader names the object it finds there, whose folder is
    // its "$ORIGIN": one found through a relative LD_LIBRARY_PATH entry is
    // taken from the current folder.
    std::string absolute(const std::string& path) {
        if (!path.empty() && path.front() == '/')
            return path;
        if (!currentFolder_) {
            char* here = ::getcwd(nullptr, 0);
            currentFolder_ = here ? std::string(here) : std::string();
            ::free(here);
        }
        return *currentFolder_ + "/" + path;
    }

    // The file at a path of the system's, resolved; nothing when none. A
    // missing folder is looked at once.
    std::optional<std::string> systemFile(const std::string& path) {
        const std::string folder = path.find('/') == std::string::npos ? std::string(".") : originOf(path);
        const auto [it, isNew] = systemFolders_.try_emplace(folder, false);
        if (isNew) {
            struct stat info {};
            it->second = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!it->second)
            return std::nullopt;
        const std::optional<ResolvedPath> resolved = ResolvePath(path);
        return resolved ? std::optional<std::string>(resolved->path) : std::nullopt;
    }

    LibraryWalkBounds bounds_;
    std::chrono::steady_clock::time_point deadline_;
    LibraryWalk result_;
    bool othersCan_ = false;
    bool pastBound_ = false;
    std::deque<Taken> pending_;
    // Kept for the walk, so that no chain's address is used again.
    std::vector<ChainPtr> chains_;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::string, const Chain*>> taken_;
    std::map<std::string, Look> looks_;
    std::size_t lookedAtBytes_ = 0;
    std::map<std::string, Place> missingFolders_;
    std::map<std::string, bool> systemFolders_;  // whether it is a folder
    std::string cacheFile_;
    std::optional<LoaderCache> cache_;  // read at its first use
    std::vector<std::string> startupFolders_;
    std::optional<std::string> currentFolder_;  // read at its first use
};

}  // namespace

void SetLibraryWalkBounds(const LibraryWalkBounds& bounds) {
    std::lock_guard<std::mutex> hold(settingsLock);
    currentBounds = bounds;
}

void SetLibraryWalkSeam(std::function<void(const std::string& executable)> seam) {
    std::lock_guard<std::mutex> hold(settingsLock);
    walkSeam = std::move(seam);
}

void SetLoaderCacheFile(const std::string& file) {
    std::lock_guard<std::mutex> hold(settingsLock);
    cacheFile = file;
}

LibraryWalk WalkLibraries(const std::string& executable, const ElfFileFacts& facts) {
    LibraryWalkBounds bounds;
    std::function<void(const std::string&)> seam;
    std::string cache;
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        bounds = currentBounds;
        seam = walkSeam;
        cache = cacheFile;
    }
    if (seam)
        seam(executable);
    return Walker(bounds, std::move(cache)).run(executable, facts);
}

LibraryVerdict JudgeLibraries(const std::string& executable, const ElfFileFacts& facts) {
    return WalkLibraries(executable, facts).verdict;
}
