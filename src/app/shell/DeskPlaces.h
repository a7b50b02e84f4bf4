// Where the program puts the windows it places itself. The main window is
// the menu bar: it stands at the top left of the work area, where a menu bar
// is looked for, with the toolbar window beside it. Every other window the
// program places (the mixer, the drummer windows, the chooser) goes below
// that row, so none covers the menus. Positions a project names are its own
// and are not changed here. GUI thread.
#pragma once

#include <wx/gdicmn.h>

class HostFrame;
class wxDialog;
class wxTopLevelWindow;
class wxWindow;

// The top-left corner for a window of `size` centred in the part of `work`
// below the line `top` (screen pixels); one that does not fit keeps its top
// at `top` and its left at the work area's left, so its title bar stays
// reachable.
wxPoint CentredBelow(const wxRect& work, int top, const wxSize& size);

// The work area of the screen (the desktop's panels left out; the whole
// screen where the desktop names none).
wxRect DeskWorkArea();

// Where the main window stands: the work area's top-left corner.
wxPoint MainWindowPlace();

// Where the toolbar window goes: beside the main window on the same row,
// or, when the row has no room for it, just below the main window.
wxPoint ToolbarPlace(const HostFrame& frame, const wxSize& toolbarSize);

// The first screen row below the main window and the toolbar window,
// title bars included.
int BelowMenus(const HostFrame& frame);

// Makes a file selector open at a size that fits the work area: GTK's own
// fills most of the screen, and on a small one its buttons end up below the
// bottom edge. Call before showing it.
void FitFileSelector(wxDialog& selector);

// Moves `window` to the middle of the work area below the menus.
void PlaceBelowMenus(const HostFrame& frame, wxTopLevelWindow& window);
