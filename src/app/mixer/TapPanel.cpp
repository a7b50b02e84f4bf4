/*
 * A 64×37 button that calls the mixer window's tap on each left press or double click. The pressed
 * flag, set on press and cleared on release, picks which cap the buffered paint draws over the
 * fixed background.
 */
#include "app/mixer/TapPanel.h"

#include "app/resources/Bitmaps.h"
#include "app/mixer/MixerWindow.h"

#include <wx/dcbuffer.h>

wxBEGIN_EVENT_TABLE(TapPanel, wxWindow)
    EVT_PAINT(TapPanel::OnPaint)
    EVT_LEFT_DOWN(TapPanel::OnLeftDown)
    EVT_LEFT_DCLICK(TapPanel::OnLeftDown)
    EVT_LEFT_UP(TapPanel::OnLeftUp)
wxEND_EVENT_TABLE()

TapPanel::TapPanel(wxWindow* parent, MixerWindow* window)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(64, 37), 0, "panel"),
      window_(window),
      background_(loadBitmap("bottom_right")),
      up_(loadBitmap("tap_up")),
      down_(loadBitmap("tap_down")) {
    // The paint-only background style lets wxAutoBufferedPaintDC cover the whole panel itself,
    // without the system erasing it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(64, 37));
}

void TapPanel::OnLeftDown(wxMouseEvent& event) {
    // Skipped so the default handling, such as taking the focus, still runs.
    event.Skip();
    window_->tap();
    pressed_ = true;
    Refresh();
}

void TapPanel::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    pressed_ = false;
    Refresh();
}

void TapPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    draw(dc);
}

void TapPanel::draw(wxDC& dc) {
    dc.DrawBitmap(background_, 0, 0, true);
    // Pressed, the cap sits 3 pixels lower.
    if (pressed_)
        dc.DrawBitmap(down_, 5, 8, true);
    else
        dc.DrawBitmap(up_, 5, 5, true);
}
