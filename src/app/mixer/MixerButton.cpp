/*
 * Tracks one press at a time. A left press inside the centred artwork sets pressed_ and repaints
 * it down; the next left release anywhere clears it and fires wxEVT_BUTTON with the window's id.
 * Painting goes through a buffered DC to draw, which tiles the grey band and places the artwork at
 * artRect.
 */
#include "app/mixer/MixerButton.h"

#include "app/resources/Bitmaps.h"

#include <wx/dcbuffer.h>

wxBEGIN_EVENT_TABLE(MixerButton, wxWindow)
    EVT_PAINT(MixerButton::OnPaint)
    EVT_LEFT_DOWN(MixerButton::OnLeftDown)
    EVT_LEFT_UP(MixerButton::OnLeftUp)
wxEND_EVENT_TABLE()

MixerButton::MixerButton(wxWindow* parent, wxWindowID id, int width)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(width, kHeight), 0, "panel"),
      width_(width),
      background_(loadBitmap("greystrip")),
      down_(loadBitmap("mixerknappDown")),
      up_(loadBitmap("mixerknappUp")) {
    // wxAutoBufferedPaintDC in OnPaint expects this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void MixerButton::setWidth(int width) {
    width_ = width;
    SetMinSize(wxSize(width, kHeight));
    Refresh();
}

wxRect MixerButton::artRect() const {
    // Centred horizontally, 10 pixels down: at width 200 it spans x 56..143 and rows 10..28.
    return wxRect(width_ / 2 - kArtWidth / 2, 10, kArtWidth, kArtHeight);
}

void MixerButton::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    int x = event.GetX(), y = event.GetY();
    int centre = width_ / 2;
    // The hit area is the artwork's open x range and rows 9..29, one pixel taller than the art at
    // each end.
    if (centre - kArtWidth / 2 < x && x < centre + kArtWidth / 2 && 9 <= y && y <= 29) {
        pressed_ = true;
        RefreshRect(artRect(), false);
    }
}

void MixerButton::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!pressed_)
        return;
    // The repaint is only queued, so it draws with pressed_ already false.
    RefreshRect(artRect(), false);
    pressed_ = false;
    // A release anywhere counts: the press already chose the button.
    wxCommandEvent clicked(wxEVT_BUTTON, GetId());
    clicked.SetEventObject(this);
    ProcessWindowEvent(clicked);
}

void MixerButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    draw(dc);
}

void MixerButton::draw(wxDC& dc) {
    // Editors can be wider than the band's artwork: repeat it.
    int bandWidth = background_.IsOk() ? background_.GetWidth() : 0;
    int width = std::max(width_, GetClientSize().x);
    // The bandWidth test keeps an invalid bitmap from looping forever.
    for (int x = 0; bandWidth > 0 && x < width; x += bandWidth)
        dc.DrawBitmap(background_, x, 0, true);
    wxRect art = artRect();
    dc.DrawBitmap(pressed_ ? down_ : up_, art.x, art.y, true);
}
