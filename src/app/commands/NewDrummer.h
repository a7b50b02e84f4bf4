// The drummer the New Drummer command adds. GUI thread only.
#pragma once

#include <wx/string.h>

class HostFrame;

// Loads the drummer bundle at `path` into `frame` (a holder of its own),
// adds it to the lowest free slot and shows its window; the slot. -1 when
// it does not load (the loader has told the user) or every slot is taken:
// then the instance is closed, its holder released and the user told.
int loadNewDrummer(HostFrame& frame, wxString path);
