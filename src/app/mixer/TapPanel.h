// The tap-tempo button under the master strip: every press (and the second
// press of a double click) is one tap of the mixer window.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

class MixerWindow;

class TapPanel : public wxWindow {
public:
    TapPanel(wxWindow* parent, MixerWindow* window);

    bool isPressed() const { return pressed_; }
    void draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    MixerWindow* window_;
    wxBitmap background_, up_, down_;
    bool pressed_ = false;

    wxDECLARE_EVENT_TABLE();
};
