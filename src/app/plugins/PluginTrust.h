// Which plug-in files a project may load without asking. A project names its
// plug-ins by full path and a project from someone else can name any shared
// object on the machine; loading one runs its code. Plug-ins in the plug-in
// folders and those the user picked in this session load as ever; for any
// other the user is asked once per open. Places are compared as real paths
// (links and ".." resolved), so that a path cannot slip into a folder by its
// spelling. Paths are bytes (UTF-8 where they are text). GUI thread.
#pragma once

#include <set>
#include <string>
#include <vector>

class PluginTrust {
public:
    // The plug-in folders (empty entries are ignored).
    void setFolders(const std::vector<std::string>& folders);
    // A bundle the user picked in this session.
    void rememberPicked(const std::string& path);
    // True when the bundle at `path` lies in a plug-in folder (directly or
    // below) or is one the user picked.
    bool isTrusted(const std::string& path) const;

    // Of a project's plug-in paths, those that would load from outside the
    // trusted places: the ones that exist (a missing one is searched for in
    // the folders by name instead) and are not trusted; each file once.
    std::vector<std::string> untrusted(const std::vector<std::string>& projectPaths) const;

    // An open starts: from now until endOpen only trusted files and
    // `approved` (as given by untrusted) may load.
    void beginOpen(const std::vector<std::string>& approved);
    void endOpen();
    // Whether the bundle at `path` may be loaded now: always outside an
    // open; during one when trusted or approved.
    bool mayLoad(const std::string& path) const;

private:
    std::vector<std::string> folders_;       // real paths
    std::set<std::string> picked_;           // places (see the .cpp)
    bool opening_ = false;
    std::set<std::string> approved_;         // places
};
