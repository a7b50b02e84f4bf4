// The bitmaps embedded in the program: registering them and their index with
// wx's XML resources, and looking one up by name. GUI thread only.
//
// The images carry an alpha channel (round knobs, lamps and button faces have
// transparent corners); wx on GTK 3 blends them when they are drawn with
// wxDC::DrawBitmap, also when a part is cut out with GetSubBitmap.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

// Registers every embedded image and the resource index in wx's memory file
// system and loads the index into wxXmlResource::Get(), after which
// wxXmlResource::Get()->LoadBitmap(name) finds them. Bitmaps decode only once
// the PNG image handler and wxBitmapXmlHandler are installed (the
// application's start-up adds them first). The program's icon comes with its
// own index, loaded after that one. Only the first call does anything.
void InitXmlResource();

// For programs that do not run the application's start-up (tests): installs
// the PNG handler when it is missing, the XML resource handlers the index
// needs (unknown widget, bitmap), then runs InitXmlResource. Only the first
// call does anything.
void initBitmapResources();

// The embedded bitmap of that name; an invalid bitmap, without any message to
// the user, when the index holds no bitmap of that name.
wxBitmap loadBitmap(const wxString& name);
