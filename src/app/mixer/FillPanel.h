// A band of background artwork whose width the mixer window sets as strips
// come and go.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

class FillPanel : public wxWindow {
public:
    FillPanel(wxWindow* parent, const char* bitmapName, const wxSize& size);

    // Minimum and maximum size become (width, the height given at creation).
    void setWidth(int width);

private:
    void OnPaint(wxPaintEvent& event);

    int height_;
    wxBitmap bitmap_;

    wxDECLARE_EVENT_TABLE();
};
