// The drummer the New Drummer command adds. GUI thread only.
#pragma once

#include <wx/string.h>

class HostFrame;

// Loads the drummer bundle at `path` into `frame` (a holder of its own),
// adds it to the lowest free slot and shows its window; the slot. -1 when
// it does not load or the engine refuses it (the loader or addDrummer has
// told the user), or every slot is taken (the user is told here): then the
// instance is closed and its holder released. Loads only a trusted
// bundle or one the user picked (see HostFrame::mayLoadBundle).
int loadNewDrummer(HostFrame& frame, wxString path);
