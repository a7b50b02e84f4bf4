// Keeps plug-in editors from taking clicks while a modal dialog is up. An
// editor is a foreign X window inside an EditorHost: GTK's modal state never
// reaches it, so a click on a drummer's editor during "Save before exit?"
// would still work the plug-in. While any modal dialog of the program is up
// (every one passes through the toolkit's modal hook), each open editor is
// covered with an InputOnly X window stacked above it that swallows the
// pointer and keys; the covers go when the last modal ends. GUI thread.
#pragma once

#include <wx/modalhook.h>

#include <vector>

class EditorHost;

class EditorCovers : public wxModalDialogHook {
public:
    // Registered with the toolkit while it lives.
    EditorCovers();
    ~EditorCovers() override;
    EditorCovers(const EditorCovers&) = delete;
    EditorCovers& operator=(const EditorCovers&) = delete;

    // Every EditorHost tells while it exists.
    static void hostMade(EditorHost* host);
    static void hostGone(EditorHost* host);

    // The X ids of the covers up now (for tests).
    std::vector<unsigned long> coverIds() const;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void cover();
    void uncover();

    int modalDepth = 0;
    std::vector<unsigned long> covers;
};
