// Opening documents and web pages for the main window.
#include "app/shell/HostFrame.h"

#include "app/shell/NativeGlue.h"
#include "support/shell/ShellHelpers.h"

#include <wx/msgdlg.h>

void HostFrame::openDocument(const wxString& file, const wxString& folder) {
    const std::string fileText(file.utf8_str().data());
    const std::string folderText(folder.utf8_str().data());
    // The opener's exit comes later, on the thread that waits for it: the
    // desktop's opener may run until the viewer is closed.
    OpenerEnded whenEnded = openerReports.whenEnded(fileText, folderText);
    int status;
    if (folder.empty() && (file.StartsWith("http://") || file.StartsWith("https://")))
        status = StartOpenURL(fileText.c_str(), std::move(whenEnded));
    else
        status = StartOpenFilePath(fileText.c_str(), folder.empty() ? nullptr : folderText.c_str(),
                                   std::move(whenEnded));
    openerReports.reportNow(status, fileText, folderText);
}

void HostFrame::openModesDocument() {
    const std::string folder(documentationFolder().utf8_str().data());
    const int status = openModesPdf(openerReports.whenEnded(kModesFileName, folder, false));
    openerReports.reportNow(status, kModesFileName, folder, false);
}

void HostFrame::tellDocumentNotOpened(const std::string& path) {
    // Without a viewer for it the desktop's opener fails quietly: say so,
    // with the file, so the user can open it some other way.
    wxMessageBox("No program on this desktop could open\n" + wxString::FromUTF8(path), "Help",
                 wxOK | wxCENTRE | wxICON_INFORMATION, promptParent());
}
