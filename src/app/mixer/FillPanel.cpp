/*
 * Paints one named bitmap at the top-left of a fixed-height window whose width the caller pins
 * through setWidth.
 */
#include "app/mixer/FillPanel.h"

#include "app/resources/Bitmaps.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(FillPanel, wxWindow)
    EVT_PAINT(FillPanel::OnPaint)
wxEND_EVENT_TABLE()

FillPanel::FillPanel(wxWindow* parent, const char* bitmapName, const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size, 0, "panel"),
      height_(size.y),
      bitmap_(loadBitmap(bitmapName)) {
    // The paint handler draws everything, so wx skips erasing the background first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void FillPanel::setWidth(int width) {
    // Setting max and min alike fixes the width for sizers.
    SetMaxSize(wxSize(width, height_));
    SetMinSize(wxSize(width, height_));
}

void FillPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(bitmap_, 0, 0, true);
}
