// The button at the bottom of a drummer window that opens its output-channel
// mixer: 88 x 19 artwork centred on a grey band as wide as the editor. A
// press on the artwork and a release anywhere send a button-clicked command
// with the button's id to the parent.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

class MixerButton : public wxWindow {
public:
    static constexpr int kHeight = 35;
    static constexpr int kArtWidth = 88;
    static constexpr int kArtHeight = 19;

    MixerButton(wxWindow* parent, wxWindowID id, int width);

    // The editor's width: the minimum size becomes width x 35.
    void setWidth(int width);
    int getWidth() const { return width_; }
    bool isPressed() const { return pressed_; }
    // Where the artwork sits.
    wxRect artRect() const;
    void draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    int width_;
    wxBitmap background_, down_, up_;
    bool pressed_ = false;

    wxDECLARE_EVENT_TABLE();
};
