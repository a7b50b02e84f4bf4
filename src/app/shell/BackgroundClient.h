// The main window's client area: the "background" bitmap tiled from the
// top-left corner, column by column; a resize shows more tiles, never a
// scaled bitmap.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

class wxDC;

class BackgroundClient : public wxWindow {
public:
    // Loads "background" from the embedded resources. GUI thread.
    explicit BackgroundClient(wxWindow* parent);

    // Tiles `tile` over a width x height area of `dc`. An empty tile draws
    // nothing (a zero step would never end).
    static void paintTiles(wxDC& dc, const wxBitmap& tile, int width, int height);

    wxBitmap background;

private:
    void OnPaint(wxPaintEvent& event);
};
