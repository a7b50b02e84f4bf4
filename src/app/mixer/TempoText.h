// The tempo box of the drummer mixer window: a small centred text field and
// two arrows. Enter in the field, the field losing the focus, and a change
// of its text while it has no focus (an Edit menu command) send a
// text-enter event with this box's id; an arrow (held: repeating), the Up
// and Down keys and the mouse wheel step the shown tempo by 1 within 1..300
// and send a spin-control update with this box's id at once. What the
// field holds is parsed by the window (parseTempoText), so a bad entry
// changes nothing.
#pragma once

#include <wx/bitmap.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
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
    ~TempoText() override;

    // The tempo typed or shown, when it is a whole number 1..300.
    std::optional<int> getValue() const;
    // Shows a tempo; the box counts as not edited.
    void setValue(int bpm);
    // Whether the text was changed (typed, or by an Edit command) since a
    // tempo was last shown.
    bool isEdited() const { return edited_; }
    wxString getText() const { return field_->GetValue(); }
    void setText(const wxString& text) { field_->ChangeValue(text); }
    // Steps the tempo by delta within 1..300 and sends the update.
    void step(int delta);

    wxTextCtrl* field() { return field_; }

    // Whether a held arrow is stepping; its timer calls repeatStep.
    bool isRepeating() const { return repeatDelta_ != 0; }
    // One step of the held arrow. GUI thread (the repeat timer).
    void repeatStep();

    static constexpr int kRepeatDelayMs = 400;
    static constexpr int kRepeatIntervalMs = 80;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnFieldEnter(wxCommandEvent& event);
    void OnFieldText(wxCommandEvent& event);
    void OnFieldFocus(wxFocusEvent& event);
    void OnFieldFocusLost(wxFocusEvent& event);
    void OnFieldKey(wxKeyEvent& event);
    void OnWheel(wxMouseEvent& event);
    // Sends the text-enter event, as Enter does.
    void sendEnter();
    void stopRepeat();

    wxTextCtrl* field_;
    wxBitmap up_, down_;
    wxTimer repeat_;
    int repeatDelta_ = 0;  // +1 or -1 while an arrow is held
    bool edited_ = false;
    bool fieldFocused_ = false;  // between the field's focus events
    bool applyPending_ = false;  // an unfocused change waits for its command to end
    int shown_ = 120;  // the last tempo shown, for stepping from a bad entry
};
