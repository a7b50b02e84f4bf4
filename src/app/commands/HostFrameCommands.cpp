// The main window's menu command handlers. Placeholders until the commands
// land: they do nothing and say nothing.
#include "app/shell/HostFrame.h"

void HostFrame::OnNew(wxCommandEvent&) {}
void HostFrame::OnOpen(wxCommandEvent&) {}
void HostFrame::OnSave(wxCommandEvent&) {}
void HostFrame::OnSaveAs(wxCommandEvent&) {}
void HostFrame::OnNewDrummer(wxCommandEvent&) {}
void HostFrame::OnShowPlinker(wxCommandEvent&) {}
void HostFrame::OnShowMixer(wxCommandEvent&) {}
void HostFrame::OnToggleMetronome(wxCommandEvent&) {}
void HostFrame::OnMetronome(wxCommandEvent&) {}
void HostFrame::OnAudioDevice(wxCommandEvent&) {}
void HostFrame::OnResetDevice(wxCommandEvent&) {}
void HostFrame::OnOutputChannels(wxCommandEvent&) {}
void HostFrame::OnLatency(wxCommandEvent&) {}
void HostFrame::OnMidiDevices(wxCommandEvent&) {}
void HostFrame::OnPlinkerChannel(wxCommandEvent&) {}
void HostFrame::OnSetPaths(wxCommandEvent&) {}
void HostFrame::OnManual(wxCommandEvent&) {}
void HostFrame::OnModesHelp(wxCommandEvent&) {}
void HostFrame::OnAbout(wxCommandEvent&) {}
void HostFrame::OnExit(wxCommandEvent&) {}
void HostFrame::setDrummerMidiDevice(int, int, bool) {}
