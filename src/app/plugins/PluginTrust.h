// Which plug-in files a project may load without asking. A project names its
// plug-ins by full path and a project from someone else can name any shared
// object on the machine; loading one runs its code. Plug-ins in the plug-in
// folders and those the user picked in this session load as ever; for any
// other the user is asked once per open.
//
// A bundle is judged as it was opened (Bundle::open): by its executable's
// resolved path, the one that is then loaded, so that neither the spelling
// nor a link changed later can slip another file past the check. It counts
// as inside a plug-in folder when
// - its resolved executable lies below a plug-in folder (resolved), or
// - the path as given, with no "." or ".." component, lies below a plug-in
//   folder as set or as resolved, and nothing on the way to the executable
//   (folder, link, file) can be changed by another user: links below a
//   plug-in folder are its owner's choice (Debian links
//   /usr/lib/vst/iem.at to the plug-ins' own folder);
// and in any case only when nobody but the user and root can change the
// executable or a folder on its resolved path, nor choose a library it
// brings in or one those bring in (Bundle::othersCanChooseLibraries). One
// that lies in a plug-in folder but fails this is untrusted because others
// could change it, which the user is told. A pick of the user's is trusted
// as picked, search path and all. Paths are bytes (UTF-8 where they are
// text). GUI thread.
#pragma once

#include <set>
#include <string>
#include <vector>

class Bundle;

// A plug-in that would load from outside the trusted places.
struct UntrustedPlugin {
    std::string executable;  // resolved
    // It lies in a plug-in folder, but another user could change it, the
    // way to it, or a library it brings in.
    bool othersCanChange = false;
};

class PluginTrust {
public:
    // The plug-in folders as set (empty entries are ignored).
    void setFolders(const std::vector<std::string>& folders);
    // A bundle the user picked in this session.
    void rememberPicked(const std::string& path);
    // True when the opened bundle lies in a plug-in folder or is one the
    // user picked, and nobody else can change its executable.
    bool isTrusted(const Bundle& opened) const;

    // Of a project's plug-in paths, the resolved executables that would
    // load from outside the trusted places, each once, in file order, each
    // with why it is not trusted. A path that names no bundle with an
    // executable (missing, or holding a NUL byte) is searched for in the
    // folders by name, as the loader does: the bundles found there count up
    // to the first trusted one. Then the same for the companion's
    // candidates (tried in order until one loads).
    std::vector<UntrustedPlugin> untrusted(const std::vector<std::string>& projectPaths,
                                           const std::vector<std::string>& companionCandidates = {}) const;

    // An open starts: from now until endOpen only trusted bundles and
    // those whose executable is one of `approved` (as given by untrusted)
    // may load.
    void beginOpen(const std::vector<std::string>& approved);
    void endOpen();
    // Whether an open is under way.
    bool opening() const { return opening_; }
    // Whether the opened bundle may be loaded now: when trusted; besides,
    // during an open when approved, outside one when the user picked it. A
    // bundle without an executable runs nothing, and may go on to fail as
    // it would.
    bool mayLoad(const Bundle& opened) const;

private:
    enum class Verdict { Trusted, Outside, OthersCanChange };
    Verdict judge(const Bundle& opened) const;

    struct Folder {
        std::string asSet;     // slashes tidied
        std::string resolved;  // empty when it does not resolve
    };
    std::vector<Folder> folders_;
    std::vector<std::string> folderPaths_;   // as set, for the search by name
    std::set<std::string> picked_;           // resolved executables
    bool opening_ = false;
    std::set<std::string> approved_;         // resolved executables
};

// The bundles the loader tries for a plug-in that is missing at `path`: in
// each of `folders` in order, "/" + its base name + ".vst" (whatever its own
// extension was), spelt as on disk (see FindNameIgnoringCase); none for a
// path without a separator or without a '.' after its last one.
std::vector<std::string> MovedBundleCandidates(const std::string& path, const std::vector<std::string>& folders);
