// The program's tool bar, in a small floating frame of its own above the
// main window: new, open and save project, the mixer, the metronome switch,
// another drummer and the companion. The tools carry the menu command ids,
// so the main window's handlers serve both. A close request (the window
// manager's close button, Alt+F4) is refused: it lives as long as the main
// window.
#pragma once

#include "app/shell/ChildFrame.h"

class HostFrame;

class ToolbarWindow : public ChildFrame {
public:
    // Builds the frame and its tool bar, sized to the tool bar; the main
    // window places it beside itself. GUI thread.
    explicit ToolbarWindow(HostFrame* frame);
    // Sets the metronome tool's check mark. GUI thread.
    void setMetronomeTool(bool on);
    // Shows the window again when it was minimised or hidden (it has no
    // task-bar entry to come back from). GUI thread.
    void bringBack();

    HostFrame* frame;  // not owned
};
