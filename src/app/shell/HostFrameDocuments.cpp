// Opening documents and web pages for the main window.
#include "app/shell/HostFrame.h"

#include "support/log/Log.h"
#include "support/shell/ShellHelpers.h"

void HostFrame::openDocument(const wxString& file, const wxString& folder) {
    const std::string fileText(file.utf8_str().data());
    const std::string folderText(folder.utf8_str().data());
    int status;
    if (folder.empty() && (file.StartsWith("http://") || file.StartsWith("https://")))
        status = OpenURLString(fileText.c_str());
    else
        status = OpenFilePath(fileText.c_str(), folder.empty() ? nullptr : folderText.c_str());
    if (status != 0)
        LogPrintf("LSOpen %d '%s' '%s'\n", status, fileText.c_str(), folderText.c_str());
}
