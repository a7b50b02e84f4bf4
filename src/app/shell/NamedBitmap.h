// The program's named bitmaps from the embedded resource index.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

// The bitmap `name` of the resource index, or an invalid bitmap when the
// index has none of that name (no log record, no message box). GUI thread.
wxBitmap LoadNamedBitmap(const wxString& name);
