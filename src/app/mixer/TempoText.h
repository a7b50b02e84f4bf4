// The tempo box of the drummer mixer window: a small centred text field and
// two arrows. Enter in the field sends a text-enter event with this box's
// id; an arrow steps the shown tempo by 1 within 1..300 and sends a
// spin-control update with this box's id at once. What the field holds is
// parsed by the window (parseTempoText), so a bad entry changes nothing.
#pragma once

#include <wx/bitmap.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <optional>

class TempoText : public wxWindow {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 22;
    // The arrows, in the box's coordinates.
    static const wxRect kUpArrow;
    static const wxRect kDownArrow;

    TempoText(wxWindow* parent, wxWindowID id);

    // The tempo typed or shown, when it is a whole number 1..300.
    std::optional<int> getValue() const;
    // Shows a tempo.
    void setValue(int bpm);
    wxString getText() const { return field_->GetValue(); }
    void setText(const wxString& text) { field_->ChangeValue(text); }
    // Steps the tempo by delta within 1..300 and sends the update.
    void step(int delta);

    wxTextCtrl* field() { return field_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnFieldEnter(wxCommandEvent& event);

    wxTextCtrl* field_;
    wxBitmap up_, down_;
    int shown_ = 120;  // the last tempo shown, for stepping from a bad entry
};
