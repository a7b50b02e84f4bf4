// The named bitmaps the mixer windows paint, loaded from the embedded
// resources. The windows' hit and draw rectangles rest on these sizes.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

// The named bitmap; when the resources do not hold the name, a plain
// stand-in of the size the mixers are laid out for, so that geometry holds.
wxBitmap loadMixerBitmap(const char* name);

// The size the mixers are laid out for; (0, 0) for a name they do not use.
wxSize mixerBitmapSize(const char* name);
