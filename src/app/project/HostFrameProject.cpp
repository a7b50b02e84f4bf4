// The main window's project saving and opening. Placeholders until the
// project files land: they read and write nothing and say nothing.
#include "app/shell/HostFrame.h"

bool HostFrame::save() { return false; }

bool HostFrame::saveAs() { return false; }

bool HostFrame::saveProject(const wxString&) { return false; }

void HostFrame::openProject(const wxString&) {}

bool HostFrame::open(const wxString&) { return false; }

bool HostFrame::openVersion1(const wxString&) { return false; }

bool HostFrame::readVersion2(wxInputStream&) { return false; }

bool HostFrame::readProject(wxInputStream&, int) { return false; }

bool HostFrame::readDrummers(wxInputStream&, int) { return false; }

// Nothing to save yet, so nothing to ask: go on.
bool HostFrame::askSaveFirst(const wxString&, const wxString&) { return true; }
