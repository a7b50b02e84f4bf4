// The program's icon, embedded in every size it is drawn in (16 to 256
// pixels): for the windows' frames and task-bar entries and the About box.
// GUI thread only; the embedded bitmaps must be registered first.
#pragma once

#include <wx/icon.h>
#include <wx/iconbndl.h>

class wxTopLevelWindow;

// Every size of the icon.
wxIconBundle programIcons();

// The icon drawn for that size (16, 32, 48, 64, 128 or 256); an invalid icon
// for any other size.
wxIcon programIcon(int size);

// Gives the window the icon, and makes it the icon of every window the
// program opens afterwards (child frames, dialogs) that sets none itself.
void useProgramIcon(wxTopLevelWindow& window);
