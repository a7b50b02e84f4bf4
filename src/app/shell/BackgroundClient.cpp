/*
 * Paints the main window's client area by tiling the embedded background bitmap, or fills it with
 * light grey when that bitmap did not load.
 */
#include "app/shell/BackgroundClient.h"

#include "app/resources/Bitmaps.h"

#include <wx/dcclient.h>

BackgroundClient::BackgroundClient(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE,
               "background") {
    background = loadBitmap("background");
    // With wxBG_STYLE_PAINT nothing is erased before OnPaint draws, and OnPaint covers the whole
    // area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &BackgroundClient::OnPaint, this);
}

void BackgroundClient::paintTiles(wxDC& dc, const wxBitmap& tile, int width, int height) {
    if (!tile.IsOk() || tile.GetWidth() <= 0 || tile.GetHeight() <= 0)
        return;
    // Tiles go in columns from x = 0: a 100-pixel tile over a 250-pixel-wide area is drawn at 0,
    // 100 and 200, and the last one is clipped.
    for (int x = 0; x < width; x += tile.GetWidth())
        for (int y = 0; y < height; y += tile.GetHeight())
            dc.DrawBitmap(tile, x, y, false);
}

void BackgroundClient::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (!background.IsOk() || background.GetWidth() <= 0 || background.GetHeight() <= 0) {
        dc.SetBackground(*wxLIGHT_GREY_BRUSH);
        dc.Clear();
        return;
    }
    paintTiles(dc, background, size.x, size.y);
}
