/*
 * Fills in and shows the About box, builds the Edit menu from the library's standard ids, and
 * finds the help folder that openModesPdf opens its document from. The only shared step is
 * documentationFolder: openModesPdf starts nothing and returns 0 when it gives no folder or the
 * file is absent there.
 */
#include "app/shell/NativeGlue.h"

#include "app/resources/ProgramIcon.h"
#include "support/shell/ShellHelpers.h"

#include <wx/aboutdlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

void showAboutPanel(wxAboutDialogInfo& info, wxWindow* parent) {
    // GTK's About box shows the version text as it is: give it the long one
    // ("Version x.y.z"), and no build number.
    if (info.HasVersion()) {
        const wxString line = info.GetLongVersion();
        // Both the short and the long version become the long text, so the box shows "Version
        // x.y.z" whichever of the two it reads.
        info.SetVersion(line, line);
    }
    info.SetDescription("64-bit");
    info.SetWebSite(kMakerWebAddress);
    if (!info.HasIcon())
        info.SetIcon(programIcon(128));
    wxAboutBox(info, parent);
}

wxMenu* createEditMenu() {
    auto* menu = new wxMenu;
    menu->Append(wxID_CUT, "Cut\tCtrl+X", wxEmptyString);
    menu->Append(wxID_COPY, "Copy\tCtrl+C", wxEmptyString);
    menu->Append(wxID_PASTE, "Paste\tCtrl+V", wxEmptyString);
    menu->Append(wxID_DELETE, "Delete", wxEmptyString);
    menu->Append(wxID_SELECTALL, "Select All\tCtrl+A", wxEmptyString);
    return menu;
}

wxString documentationFolder() {
    wxString fromEnvironment;
    // A set, non-empty variable settles the answer: a folder it names that does not exist gives
    // empty, and the places beside the executable are not tried.
    if (wxGetEnv("TANDOR_DOCS", &fromEnvironment) && !fromEnvironment.empty())
        return wxDirExists(fromEnvironment) ? fromEnvironment : wxString();
    const wxFileName executable(wxStandardPaths::Get().GetExecutablePath());
    const wxString folder = executable.GetPath();
    // The first existing candidate wins; an executable in /opt/x/bin with no /opt/x/bin/doc gives
    // /opt/x/share/doc/tandor once the dots are resolved.
    for (const wxString& candidate : {folder + "/doc", folder + "/../share/doc/tandor"}) {
        if (wxDirExists(candidate)) {
            wxFileName name = wxFileName::DirName(candidate);
            name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
            wxString path = name.GetPath();
            return path;
        }
    }
    return wxString();
}

int openModesPdf(std::function<void(int status)> whenEnded) {
    const wxString folder = documentationFolder();
    // On either early return of 0 nothing was started, and whenEnded is never called.
    if (folder.empty())
        return 0;
    const wxString path = folder + "/" + kModesFileName;
    if (!wxFileExists(path))
        return 0;
    // The opener is never waited for.
    return StartOpenFilePath(path.utf8_str().data(), nullptr, std::move(whenEnded));
}
