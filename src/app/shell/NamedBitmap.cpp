#include "app/shell/NamedBitmap.h"

#include "app/resources/Bitmaps.h"

wxBitmap LoadNamedBitmap(const wxString& name) { return loadBitmap(name); }
