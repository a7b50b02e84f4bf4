/*
 * A 64×22 tempo box: a borderless text field with two painted arrows at its right edge. Text edits
 * become text-enter events with the box's id. Arrow clicks, held arrows, Up/Down keys and the
 * wheel all go through step, which clamps to 1..300, shows the result and sends a spin-control
 * event at once. A held arrow runs a one-shot timer: one step on press, the next after 400 ms,
 * then one every 80 ms, until release, leaving the box, or destruction.
 */
#include "app/mixer/TempoText.h"

#include "app/resources/Bitmaps.h"
#include "app/mixer/TapTempo.h"

#include <wx/dcclient.h>
#include <wx/spinctrl.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <algorithm>

// The up arrow covers x 46..63, y 0..10 and the down arrow covers x 47..63, y 12..21. A click on
// row 11, between them, hits neither.
const wxRect TempoText::kUpArrow(46, 0, 18, 11);
const wxRect TempoText::kDownArrow(47, 12, 17, 10);

namespace {

// GTK's own entry wants about 34 pixels of height; the artwork leaves 22.
void makeCompact(wxTextCtrl* field) {
    // The provider is built once and shared by every field this is called for.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
            "entry { min-height: 0; padding: 0 1px; border-width: 0; border-radius: 0;"
            " background-color: #000000; color: #57b9ca; box-shadow: none; }",
            -1, nullptr);
        return css;
    }();
    auto* widget = static_cast<GtkWidget*>(field->GetHandle());
    if (widget)
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

TempoText::TempoText(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(kWidth, kHeight), 0, "wxSpinCtrl"),
      up_(loadBitmap("tempo_up")),
      down_(loadBitmap("tempo_down")),
      repeat_(this) {
    SetMinSize(wxSize(kWidth, kHeight));
    SetBackgroundColour(*wxBLACK);
    // The field is kUpArrow.x wide, so it ends where the arrows begin and never covers them.
    field_ = new wxTextCtrl(this, wxID_ANY, "120", wxPoint(0, 0), wxSize(kUpArrow.x, kHeight),
                            wxTE_PROCESS_ENTER | wxTE_CENTRE | wxBORDER_NONE);
    field_->SetFont(wxFont(wxFontInfo(wxSize(0, 13)).FaceName("Helvetica").Bold()));
    field_->SetForegroundColour(wxColour(87, 185, 202));
    field_->SetBackgroundColour(*wxBLACK);
    makeCompact(field_);
    field_->Bind(wxEVT_TEXT_ENTER, &TempoText::OnFieldEnter, this);
    field_->Bind(wxEVT_TEXT, &TempoText::OnFieldText, this);
    field_->Bind(wxEVT_SET_FOCUS, &TempoText::OnFieldFocus, this);
    field_->Bind(wxEVT_KILL_FOCUS, &TempoText::OnFieldFocusLost, this);
    field_->Bind(wxEVT_KEY_DOWN, &TempoText::OnFieldKey, this);
    field_->Bind(wxEVT_MOUSEWHEEL, &TempoText::OnWheel, this);
    // The wheel is bound on both the field and the box, so it steps wherever the pointer is inside
    // the box.
    Bind(wxEVT_MOUSEWHEEL, &TempoText::OnWheel, this);
    Bind(wxEVT_PAINT, &TempoText::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &TempoText::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &TempoText::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &TempoText::OnLeftUp, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        event.Skip();
        stopRepeat();
    });
    // Bound to the repeat timer's id only, so a timer with another id is left to other handlers.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { repeatStep(); }, repeat_.GetId());
}

TempoText::~TempoText() {
    // Stopping the timer here means no tick can reach repeatStep once the box is gone.
    stopRepeat();
}

std::optional<int> TempoText::getValue() const {
    return parseTempoText(field_->GetValue().utf8_string());
}

void TempoText::setValue(int bpm) {
    shown_ = bpm;
    edited_ = false;
    // ChangeValue emits no wxEVT_TEXT, so edited_ stays false after a tempo is shown.
    field_->ChangeValue(wxString::Format("%i", bpm));
}

void TempoText::step(int delta) {
    // If the field holds no valid tempo, stepping starts from the last shown tempo. Example: "abc"
    // with 120 shown and delta +1 gives 121; "300" with +1 stays at 300.
    int from = getValue().value_or(shown_);
    setValue(std::clamp(from + delta, TapTempo::kMinTempo, TapTempo::kMaxTempo));
    wxSpinEvent update(wxEVT_SPINCTRL, GetId());
    update.SetEventObject(this);
    update.SetPosition(shown_);
    // The spin event is handled synchronously, so listeners see the new tempo before step returns.
    ProcessWindowEvent(update);
}

void TempoText::OnFieldEnter(wxCommandEvent&) {
    sendEnter();
}

void TempoText::OnFieldFocus(wxFocusEvent& event) {
    event.Skip();
    fieldFocused_ = true;
}

void TempoText::OnFieldFocusLost(wxFocusEvent& event) {
    event.Skip();
    fieldFocused_ = false;
    // Only an edit is applied: the shown tempo is the engine's, truncated.
    // A window on its way out applies nothing.
    wxWindow* top = wxGetTopLevelParent(this);
    // A field that was not edited sends nothing, so simply tabbing away never re-applies the shown
    // tempo.
    if (edited_ && !IsBeingDeleted() && !(top && top->IsBeingDeleted()))
        sendEnter();
}

void TempoText::OnFieldText(wxCommandEvent& event) {
    event.Skip();
    edited_ = true;
    // Typing waits for Enter or the focus to leave. A change made while the
    // field has no focus (an Edit menu command reaching it) gets no such
    // moment: it counts once the command is over (a paste over a selection
    // changes the text twice).
    if (!fieldFocused_ && !applyPending_) {
        applyPending_ = true;
        CallAfter([this] {
            applyPending_ = false;
            if (edited_ && !fieldFocused_)
                sendEnter();
        });
    }
}

void TempoText::OnFieldKey(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        // Up and Down are consumed without Skip, so the caret stays where it is while the tempo
        // steps.
        case WXK_UP: case WXK_NUMPAD_UP: step(1); break;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: step(-1); break;
        default: event.Skip(); break;
    }
}

void TempoText::OnWheel(wxMouseEvent& event) {
    // A horizontal or zero wheel rotation is passed on; any vertical rotation is one step,
    // whatever its size.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelRotation() == 0) {
        event.Skip();
        return;
    }
    step(event.GetWheelRotation() > 0 ? 1 : -1);
}

void TempoText::sendEnter() {
    wxCommandEvent enter(wxEVT_TEXT_ENTER, GetId());
    enter.SetEventObject(this);
    enter.SetString(field_->GetValue());
    // The event carries the box's id and the field's raw text; the receiver parses it, so an
    // invalid entry changes nothing.
    ProcessWindowEvent(enter);
}

void TempoText::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    wxPoint at = event.GetPosition();
    int delta = kUpArrow.Contains(at) ? 1 : kDownArrow.Contains(at) ? -1 : 0;
    if (delta == 0)
        return;
    step(delta);
    // stopRepeat clears repeatDelta_, so it must run before the new delta is stored.
    stopRepeat();
    repeatDelta_ = delta;
    // Held, the arrow repeats until the button is released or the pointer
    // leaves the box.
    repeat_.StartOnce(kRepeatDelayMs);
}

void TempoText::repeatStep() {
    // Guards against a tick that arrives after stopRepeat has cleared the delta.
    if (repeatDelta_ == 0)
        return;
    step(repeatDelta_);
    // Restarted one-shot after each step, so a stop leaves no periodic timer running.
    repeat_.StartOnce(kRepeatIntervalMs);
}

void TempoText::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    stopRepeat();
}

void TempoText::stopRepeat() {
    repeatDelta_ = 0;
    repeat_.Stop();
}

void TempoText::OnPaint(wxPaintEvent&) {
    // Only the arrows are drawn; the black area behind them comes from the background colour set
    // in the constructor.
    wxPaintDC dc(this);
    dc.DrawBitmap(up_, kUpArrow.x, kUpArrow.y, true);
    dc.DrawBitmap(down_, kDownArrow.x, kDownArrow.y, true);
}
