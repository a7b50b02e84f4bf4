// Opening documents and web pages for the main window.
#include "app/shell/HostFrame.h"

#include "support/shell/ShellHelpers.h"

void HostFrame::openDocument(const wxString& file, const wxString& folder) {
    const std::string fileText(file.utf8_str().data());
    const std::string folderText(folder.utf8_str().data());
    // The opener's exit comes later, on the thread that waits for it: the
    // desktop's opener may run until the viewer is closed.
    OpenerEnded whenEnded = openerReports.logFailure(fileText, folderText);
    int status;
    if (folder.empty() && (file.StartsWith("http://") || file.StartsWith("https://")))
        status = StartOpenURL(fileText.c_str(), std::move(whenEnded));
    else
        status = StartOpenFilePath(fileText.c_str(), folder.empty() ? nullptr : folderText.c_str(),
                                   std::move(whenEnded));
    OpenerReports::logStatus(status, fileText, folderText);
}
