// The main window's plug-in loading and unloading. Placeholders until the
// loading lands: they load nothing and say nothing.
#include "app/shell/HostFrame.h"

int HostFrame::getPluginKind(const wxString&) { return 10001; }

wxString HostFrame::getPluginDisplayName(const wxString& path) { return path; }

AEffect* HostFrame::loadDrummer(wxString&, PluginBundle*) { return nullptr; }

int HostFrame::addDrummer(AEffect*, const wxString&, PluginBundle*) { return -1; }

void HostFrame::removeDrummer(int) {}

void HostFrame::closeAll() {}

void HostFrame::startPLinker() {}
