// The base of every window of the main window's family (drummer, companion,
// mixer, output-channel mixer, toolbar): a top-level frame parented to the
// main window. wxGTK shows MDI children as notebook tabs that can neither
// move, size nor minimise, so these are free frames instead. Top-level frames
// stop the propagation of commands; a child frame hands its unhandled menu
// and tool commands to its parent, so the main window's handlers see them
// whichever window is in front.
#pragma once

#include <wx/frame.h>

class ChildFrame : public wxFrame {
public:
    // style: the caption, close and minimise styles the window asks for;
    // wxFRAME_NO_TASKBAR is always added (one task-bar entry per program).
    ChildFrame(wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxCAPTION | wxCLOSE_BOX | wxMINIMIZE_BOX | wxSYSTEM_MENU,
               const wxString& name = wxASCII_STR(wxFrameNameStr));

protected:
    // Commands nobody in this frame handled go on to the parent window.
    bool TryAfter(wxEvent& event) override;
};
