// The base of every window of the main window's family (drummer, companion,
// mixer, output-channel mixer, toolbar): a top-level frame parented to the
// main window. wxGTK shows MDI children as notebook tabs that can neither
// move, size nor minimise, so these are free frames instead.
//
// Top-level frames stop the propagation of commands, and the menu bar lives
// in the main window only. So a child frame:
// - hands its unhandled menu, tool and accelerator commands to the main
//   window, and carries the main window's menu accelerators itself, so the
//   menus' shortcuts work whichever window is in front;
// - tells the main window when it becomes active (the main window's
//   "active child") and when it goes away;
// - remembers the text entry in it that last had the focus: the Edit menu,
//   picked with the mouse, acts on it although the main window has the
//   focus by then;
// - says whether keys typed in it are the main window's (drummer windows,
//   the mixer): the application object, which receives every key that no
//   window handled, passes only those on (HostApp), each once.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

class HostFrame;
class wxTextEntry;

class ChildFrame : public wxFrame {
public:
    // style: the caption, close and minimise styles the window asks for;
    // wxFRAME_NO_TASKBAR is always added (one task-bar entry per program).
    ChildFrame(wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxCAPTION | wxCLOSE_BOX | wxMINIMIZE_BOX | wxSYSTEM_MENU,
               const wxString& name = wxASCII_STR(wxFrameNameStr));
    ~ChildFrame() override;

    // Whether keys typed in this frame are the main window's to handle.
    bool takesKeysForMain() const { return keysForMain; }
    // The main window this frame belongs to (through its parents), or null.
    HostFrame* mainWindow() const;
    // Copies the main window's menu accelerators (when it has a menu bar),
    // including those GTK shows for stock items without one (Exit: Ctrl+Q,
    // Help: F1); the main window calls it again once its menus are built.
    void takeAccelerators();
    // The text entry of this frame that last had the focus, while it is
    // still there, shown and enabled; else null. GUI thread.
    wxTextEntry* lastTextEntry() const;
    // The child frame that was active last (the main window's activation
    // does not change it), null when it has gone. GUI thread.
    static ChildFrame* lastActivated();

protected:
    // Drummer windows and the mixer call this with true.
    void setTakesKeysForMain(bool on) { keysForMain = on; }
    // Commands nobody in this frame handled go on to the main window.
    bool TryAfter(wxEvent& event) override;

private:
    void OnActivate(wxActivateEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);

    bool keysForMain = false;
    wxWeakRef<wxWindow> lastEntry;
};
