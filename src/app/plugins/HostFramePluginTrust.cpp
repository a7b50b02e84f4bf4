// The main window's side of which plug-ins a project may load: the folders
// and the user's picks are trusted; for the rest of a project's plug-ins
// the user is asked once per open.
#include "app/shell/HostFrame.h"

#include "app/plugins/PluginPath.h"
#include "app/plugins/PluginTrustQuestion.h"
#include "app/project/ProjectPluginPaths.h"
#include "app/shell/PluginFolders.h"
#include "platform/Bundle.h"

namespace {

std::vector<std::string> pluginFolders() {
    std::vector<std::string> folders;
    for (const wxString& folder : vstSearchPaths)
        if (!folder.empty())
            folders.push_back(PluginPathBytes(folder));
    return folders;
}

}  // namespace

void HostFrame::rememberUserPickedPlugin(const wxString& path) { pluginTrust.rememberPicked(PluginPathBytes(path)); }

bool HostFrame::mayLoadBundle(const Bundle& opened) {
    pluginTrust.setFolders(pluginFolders());
    return pluginTrust.mayLoad(opened);
}

void HostFrame::beginProjectPlugins(const std::string& projectBytes) {
    beginPluginLoads(ProjectPluginPaths(projectBytes));
}

void HostFrame::beginPluginLoads(const std::vector<std::string>& pluginPaths) {
    pluginTrust.setFolders(pluginFolders());
    std::vector<std::string> outside = pluginTrust.untrusted(pluginPaths);
    if (!outside.empty()) {
        // Named by the bundle they belong to, which is what the user knows.
        std::vector<std::string> shown;
        for (const std::string& executable : outside)
            shown.push_back(BundleOfExecutable(executable));
        PluginTrustQuestion question(promptParent(), shown);
        if (question.ShowModal() != wxID_YES)
            outside.clear();
    }
    pluginTrust.beginOpen(outside);
}

void HostFrame::endProjectPlugins() { pluginTrust.endOpen(); }
