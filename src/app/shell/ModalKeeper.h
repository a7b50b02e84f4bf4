// Keeps a modal dialog of the program in front of the program's windows. A
// dialog belongs to the window the user was working in (the window manager
// keeps it above that one); a click on another window of the program while
// the dialog is up would raise that window over it, and the program would
// look frozen. So while a modal dialog is up, any other window of the
// program that becomes active takes the dialog as its own (the dialog
// becomes transient for it) and the dialog is raised over it. GUI thread.
#pragma once

#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <vector>

class wxActivateEvent;
class wxTopLevelWindow;

class ModalKeeper : public wxModalDialogHook {
public:
    // Registered with the toolkit while it lives.
    ModalKeeper();
    ~ModalKeeper() override;
    ModalKeeper(const ModalKeeper&) = delete;
    ModalKeeper& operator=(const ModalKeeper&) = delete;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void watchWindows();
    void unwatchWindows();
    void OnActivate(wxActivateEvent& event);

    // The modal dialogs up now, innermost last.
    std::vector<wxWeakRef<wxDialog>> modals;
    // The windows whose activation is watched while a modal is up.
    std::vector<wxWeakRef<wxTopLevelWindow>> watched;
};
