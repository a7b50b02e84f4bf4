// The main window's side of which plug-ins may load: the folders and the
// user's picks are trusted; for the rest of a project's plug-ins (its
// companion included) the user is asked once per open, and outside an open
// only trusted plug-ins and the user's picks load.
#include "app/shell/HostFrame.h"

#include "app/plugins/KnownPlugins.h"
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

void HostFrame::beginPluginLoads(const ProjectPlugins& plugins) {
    pluginTrust.setFolders(pluginFolders());
    // Judged once for the question and the loads.
    pluginTrust.keepJudgements();
    // The companion is looked for as startPLinker looks for it.
    std::vector<std::string> companion;
    if (plugins.companion && preferences)
        for (const std::string& folder : pluginFolders())
            companion.push_back(folder + kPlinkerBundleName);
    const std::vector<UntrustedPlugin> untrusted = pluginTrust.untrusted(plugins.drummers, companion);
    std::vector<std::string> approved;
    if (!untrusted.empty()) {
        // Named by the bundle they belong to, which is what the user knows;
        // one reached through a link in a plug-in folder by that link first.
        std::vector<std::string> outside;
        std::vector<QuestionedPlugin> othersCanChange, notJudged;
        for (const UntrustedPlugin& plugin : untrusted) {
            const QuestionedPlugin listed(BundleOfExecutable(plugin.executable), plugin.named);
            switch (plugin.why) {
            case UntrustedPlugin::Why::Outside:
                outside.push_back(listed.path);
                break;
            case UntrustedPlugin::Why::OthersCanChange:
                othersCanChange.push_back(listed);
                break;
            case UntrustedPlugin::Why::NotJudgedInTime:
                notJudged.push_back(listed);
                break;
            }
        }
        PluginTrustQuestion question(promptParent(), outside, othersCanChange, notJudged);
        if (question.ShowModal() == wxID_YES)
            for (const UntrustedPlugin& plugin : untrusted)
                approved.push_back(plugin.executable);
    }
    pluginTrust.beginOpen(approved);
}

void HostFrame::endProjectPlugins() {
    pluginTrust.endOpen();
    pluginTrust.forgetJudgements();
}
