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
// brings in or one those bring in (see JudgeLibraries). One that lies in a
// plug-in folder but fails this is untrusted because others could change
// it, which the user is told; so is one whose libraries could not be judged
// within the walk's bounds. A pick of the user's is trusted as picked,
// search path and all. Paths are bytes (UTF-8 where they are text). GUI
// thread.
//
// The libraries are judged last, and only for an executable in the plug-in
// folders that nobody else can change and that the user did not pick: a
// file from elsewhere or a stranger's has its verdict without them, and is
// never walked. Between keepJudgements and forgetJudgements each
// executable's libraries are judged once (by its resolved path, device,
// inode and change time) and the verdict kept, so that the question, the
// probe and the load of one open do not walk them again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class Bundle;
enum class LibraryVerdict;

// A plug-in that would load from outside the trusted places.
struct UntrustedPlugin {
    enum class Why {
        Outside,          // it lies outside the plug-in folders
        OthersCanChange,  // in a plug-in folder, but another user could change
                          // it, the way to it, or a library it brings in
        NotJudgedInTime,  // in a plug-in folder, but the libraries it brings
                          // in could not all be judged within the bounds
    };
    std::string executable;  // resolved
    Why why = Why::Outside;
    // The bundle as the project names it, when it lies in a plug-in folder
    // only as named (a link there leads elsewhere); empty otherwise.
    std::string named;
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

    // Library judgements are kept from the first of these calls until the
    // matching forgetJudgements (they nest).
    void keepJudgements();
    void forgetJudgements();

private:
    enum class Verdict { Trusted, Outside, OthersCanChange, NotJudgedInTime };
    struct Judgement {
        Verdict verdict = Verdict::Outside;
        // It counts as in a plug-in folder only by the path as given.
        bool asNamed = false;
    };
    Judgement judge(const Bundle& opened) const;
    // Trusted, OthersCanChange or NotJudgedInTime by the libraries the
    // executable brings in.
    Verdict judgeLibraries(const Bundle& opened) const;

    using JudgementKey = std::tuple<std::string, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t>;
    int keeping_ = 0;
    mutable std::map<JudgementKey, LibraryVerdict> judgements_;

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

// Keeps a PluginTrust's library judgements while it exists: for the chooser's
// probes and the load of the drummer chosen.
class KeptJudgements {
public:
    explicit KeptJudgements(PluginTrust& trust) : trust_(trust) { trust_.keepJudgements(); }
    ~KeptJudgements() { trust_.forgetJudgements(); }
    KeptJudgements(const KeptJudgements&) = delete;
    KeptJudgements& operator=(const KeptJudgements&) = delete;

private:
    PluginTrust& trust_;
};

// The bundles the loader tries for a plug-in that is missing at `path`: in
// each of `folders` in order, "/" + its base name + ".vst" (whatever its own
// extension was), spelt as on disk (see FindNameIgnoringCase); none for a
// path without a separator or without a '.' after its last one.
std::vector<std::string> MovedBundleCandidates(const std::string& path, const std::vector<std::string>& folders);
