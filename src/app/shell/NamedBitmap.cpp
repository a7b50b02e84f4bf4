#include "app/shell/NamedBitmap.h"

#include <wx/log.h>
#include <wx/xrc/xmlres.h>

wxBitmap LoadNamedBitmap(const wxString& name) {
    // The resource loader reports a missing name as an error record; callers
    // decide themselves what a missing bitmap means.
    wxLogNull quiet;
    return wxXmlResource::Get()->LoadBitmap(name);
}
