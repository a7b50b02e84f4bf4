// The main window's side of which plug-ins a project may load: the folders
// and the user's picks are trusted; for the rest of a project's plug-ins
// the user is asked once per open.
#include "app/shell/HostFrame.h"

#include "app/plugins/PluginPath.h"
#include "app/project/ProjectPluginPaths.h"
#include "app/shell/PluginFolders.h"

#include <wx/msgdlg.h>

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

bool HostFrame::mayLoadPlugin(const wxString& path) {
    pluginTrust.setFolders(pluginFolders());
    return pluginTrust.mayLoad(PluginPathBytes(path));
}

void HostFrame::beginProjectPlugins(const std::string& projectBytes) {
    pluginTrust.setFolders(pluginFolders());
    std::vector<std::string> outside = pluginTrust.untrusted(ProjectPluginPaths(projectBytes));
    if (!outside.empty()) {
        wxString text = "This project loads plug-ins from outside your plug-in folders:\n";
        for (const std::string& path : outside)
            text += "\n" + PluginPathForDisplay(PluginPathFromBytes(path));
        text += "\n\nLoad them?";
        wxMessageDialog question(promptParent(), text, "Open Project", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
        if (question.ShowModal() != wxID_YES)
            outside.clear();
    }
    pluginTrust.beginOpen(outside);
}

void HostFrame::endProjectPlugins() { pluginTrust.endOpen(); }
