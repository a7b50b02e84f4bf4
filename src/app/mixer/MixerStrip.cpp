/*
 * Implements the custom-drawn fader-and-meter strip, whose only fader state is knobRow_. setGain,
 * setPosition, the wheel, pressKnob and dragKnob all move that row, and valueChanged follows each
 * move. Painting goes through OnPaint into the subclass's draw, which calls the draw helpers here,
 * and every refresh is limited to the rectangle that changes. Peaks are stored in levels_ by
 * setLevels and taken for painting by updateMeter. updateMeter compares them with the tops and
 * clip states it drew last, so only bands that moved get repainted. A drag needs pressKnob to set
 * grab_, then dragKnob on each motion, and OnLeftUp ends it.
 */
#include "app/mixer/MixerStrip.h"

#include "app/resources/Bitmaps.h"
#include "engine/audio/AudioHost.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <cmath>

wxBEGIN_EVENT_TABLE(MixerStrip, wxWindow)
    EVT_LEFT_UP(MixerStrip::OnLeftUp)
    EVT_MOUSEWHEEL(MixerStrip::OnMouseWheel)
    EVT_PAINT(MixerStrip::OnPaint)
wxEND_EVENT_TABLE()

namespace {

// Pixel sizes: the artwork was laid out for about one pixel per point.
wxFont stripFont() {
    return wxFont(wxFontInfo(wxSize(0, 9)).FaceName("Helvetica").Bold());
}

// One runner held in a function-local static and shared by every strip, so setMenuRunner changes
// it for all strips at once.
MixerStrip::MenuRunner& menuRunner() {
    static MixerStrip::MenuRunner runner;
    return runner;
}

}  // namespace

void MixerStrip::setMenuRunner(MenuRunner runner) {
    menuRunner() = std::move(runner);
}

// With a runner set, the runner gets the strip and the menu, and `at` is not used; without one the
// library's popup opens at `at`.
void MixerStrip::runMenu(wxMenu& menu, const wxPoint& at) {
    if (menuRunner())
        menuRunner()(*this, menu);
    else
        PopupMenu(&menu, at);
}

// The knob starts at fader.start, the same row a Ctrl or Meta press on the knob returns it to.
MixerStrip::MixerStrip(wxWindow* parent, int channel, const StripLayout& layout, MeterLevels::Paint paint)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, layout.size, 0, "panel"),
      levels_(paint),
      layout_(layout),
      channel_(channel),
      knobRow_(layout.fader.start) {
    // wxAutoBufferedPaintDC needs the paint background style; the strip paints every pixel itself,
    // so nothing erases first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Minimum and maximum both equal the layout size, so a sizer never stretches the fixed-pixel
    // artwork.
    SetMinSize(layout.size);
    SetMaxSize(layout.size);
    knob_ = loadBitmap("regel_stor");
    lamp_ = loadBitmap("clip_lampa");
    background_ = loadBitmap(layout.background);
    led_ = loadBitmap(layout.led);
    readoutFont_ = stripFont();
    labelFont_ = stripFont();
}

MixerStrip::~MixerStrip() = default;

void MixerStrip::resetClip() {
    levels_.resetClip();
    // Only the 10-row lamp band is repainted, across the full strip width.
    RefreshRect(wxRect(0, layout_.lampRow, layout_.size.x, 10), false);
}

// db_ is recomputed from the current row on every call, so getDb reflects the last getGain or
// successful setGain.
float MixerStrip::getGain() {
    db_ = faderDbOfRow(layout_.fader, knobRow_);
    return faderGainOfDb(db_);
}

void MixerStrip::setGain(float gain) {
    int row = knobRow_;
    // row starts as the current row; when the gain is refused, the knob stays put and valueChanged
    // is not called.
    if (!faderRowOfGain(layout_.fader, gain, row, db_))
        return;
    knobRow_ = row;
    valueChanged();
    Refresh();
}

void MixerStrip::setPosition(int row) {
    // Only rows above the top are clamped; a row below the bottom is kept and drawn at the bottom
    // by drawnKnobRow.
    knobRow_ = std::max(row, layout_.fader.top);
    valueChanged();
    Refresh();
}

void MixerStrip::setLevels(float peakLeft, float peakRight) {
    levels_.setLevels(peakLeft, peakRight);
}

// The result is the first lit row inside the LED bitmap: 0 means full, height means empty. With
// height 100 and level 0.25, the top is 100 - 25 = 75.
int MixerStrip::barTop(float level) const {
    int height = led_.GetHeight();
    // Zero, negative and NaN levels all fail this test and give an empty bar.
    if (!(level > 0.0f))
        return height;
    level = std::min(level, 1.0f);
    int top = static_cast<int>(static_cast<float>(height) - static_cast<float>(height) * level);
    return std::clamp(top, 0, height);
}

void MixerStrip::updateMeter(double nowSeconds) {
    // A period of 0 is passed when no audio host exists.
    levels_.takeForPaint(nowSeconds, theAudioHost != nullptr ? theAudioHost->periodSeconds() : 0.0);
    bool clipLeft = levels_.clipLeft(), clipRight = levels_.clipRight();
    float left = levels_.shownLeft(), right = levels_.shownRight();
    // A lamp is repainted when its clip state differs from the state last drawn, or while the
    // level is at or above full scale.
    if (clipLeft != drawnClipLeft_ || left >= 1.0f)
        RefreshRect(wxRect(layout_.lampLeft, layout_.lampRow, lamp_.GetWidth(), 10), false);
    if (clipRight != drawnClipRight_ || right >= 1.0f)
        RefreshRect(wxRect(layout_.lampRight, layout_.lampRow, lamp_.GetWidth(), 10), false);
    drawnClipLeft_ = clipLeft;
    drawnClipRight_ = clipRight;

    // drawn takes the new level even when no repaint is needed. Example: old top 75, new top 40
    // gives a band from ledTop + 30 with height 75 - 40 + 20 = 55, which covers 10 rows of margin
    // on each side.
    auto refreshBar = [this](int column, float level, float& drawn) {
        int newTop = barTop(level), oldTop = barTop(drawn);
        drawn = level;
        if (newTop == oldTop)
            return;  // the same pixels would be painted again
        int lo = std::min(newTop, oldTop), hi = std::max(newTop, oldTop);
        RefreshRect(wxRect(column, layout_.ledTop + lo - 10, led_.GetWidth(), hi - lo + 20), false);
    };
    refreshBar(layout_.barLeft, left, drawnLeft_);
    refreshBar(layout_.barRight, right, drawnRight_);
}

void MixerStrip::OnMouseWheel(wxMouseEvent& event) {
    int rotation = event.GetWheelRotation();
    // Zero rotation and horizontal wheels are ignored.
    if (rotation == 0 || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
        return;
    int old = knobRow_;
    // Positive rotation raises the knob (smaller row) by 3 rows. A row below the bottom moves
    // straight to the bottom on a downward turn, because of the min.
    if (rotation > 0)
        moveKnob(std::max(knobRow_ - 3, layout_.fader.top));
    else
        moveKnob(std::min(knobRow_ + 3, layout_.fader.bottom));
    refreshFader(old, knobRow_);
}

int MixerStrip::drawnKnobRow() const {
    // A gain below the fader's range (an old project) keeps its row; the
    // knob is shown, and grabbed, at the bottom of the fader.
    return std::min(knobRow_, layout_.fader.bottom);
}

// The hit test uses only y, strictly between the drawn row and drawn + 31. With the knob drawn at
// 100, y from 101 to 130 hits.
bool MixerStrip::pressKnob(const wxMouseEvent& event) {
    int y = event.GetY();
    const int drawn = drawnKnobRow();
    if (!(drawn < y && y < drawn + kKnobHeight))
        return false;
    // Meta is often taken by the window manager on X11: Ctrl resets too.
    if (event.MetaDown() || event.ControlDown()) {
        int old = knobRow_;
        // grab_ is cleared so the reset starts no drag.
        grab_ = 0;
        moveKnob(layout_.fader.start);
        refreshFader(old, knobRow_);
    } else if (event.LeftDown()) {
        // The strict test above makes this offset at least 1, which lets grab_ == 0 mean that no
        // drag runs.
        grab_ = y - drawn;
    }
    return true;
}

bool MixerStrip::dragKnob(const wxMouseEvent& event) {
    if (grab_ == 0 || !event.LeftIsDown())
        return false;
    int old = knobRow_;
    // The knob row is the pointer y minus the press offset, clamped to the fader. A knob below the
    // range jumps into it on the first motion.
    moveKnob(std::clamp(event.GetY() - grab_, layout_.fader.top, layout_.fader.bottom));
    refreshFader(old, knobRow_);
    return true;
}

// No repaint happens here; callers follow with refreshFader.
void MixerStrip::moveKnob(int row) {
    knobRow_ = row;
    valueChanged();
}

// Rows are clamped as drawnKnobRow clamps them. The rectangle spans both knob positions plus the
// knob height and 3 rows; moving from 100 to 106 repaints from 100 with height 6 + 31 + 3 = 40.
void MixerStrip::refreshFader(int fromRow, int toRow) {
    fromRow = std::min(fromRow, layout_.fader.bottom);
    toRow = std::min(toRow, layout_.fader.bottom);
    int top = std::min(fromRow, toRow);
    RefreshRect(wxRect(layout_.knobColumn, top, kKnobWidth, std::abs(toRow - fromRow) + kKnobHeight + 3), false);
    RefreshRect(layout_.readout.Inflate(8, 0), false);
}

// Skip lets other handlers also see the release.
void MixerStrip::OnLeftUp(wxMouseEvent& event) {
    grab_ = 0;
    event.Skip();
}

void MixerStrip::OnPaint(wxPaintEvent&) {
    // Buffered, so the strip's layered bitmaps reach the screen in one step.
    wxAutoBufferedPaintDC dc(this);
    draw(dc);
}

wxString MixerStrip::readoutText() const {
    // The row as it stands now, whatever computed the dB last.
    return wxString::FromUTF8(faderReadout(faderDbOfRow(layout_.fader, knobRow_)));
}

void MixerStrip::drawBackground(wxDC& dc) {
    // true draws with the bitmap's mask or alpha.
    dc.DrawBitmap(background_, 0, 0, true);
}

void MixerStrip::drawKnob(wxDC& dc) {
    dc.DrawBitmap(knob_, layout_.knobColumn, drawnKnobRow(), true);
}

void MixerStrip::drawLamps(wxDC& dc) {
    if (levels_.clipLeft())
        dc.DrawBitmap(lamp_, layout_.lampLeft, layout_.lampRow, true);
    if (levels_.clipRight())
        dc.DrawBitmap(lamp_, layout_.lampRight, layout_.lampRow, true);
}

void MixerStrip::drawReadout(wxDC& dc) {
    drawReadoutText(dc, readoutText(), layout_.readout);
}

void MixerStrip::drawLabel(wxDC& dc, const wxString& text, const wxRect& box) {
    dc.SetFont(labelFont_);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawLabel(text, box, wxALIGN_CENTRE);
}

void MixerStrip::drawReadoutText(wxDC& dc, const wxString& text, const wxRect& box) {
    dc.SetFont(readoutFont_);
    dc.SetTextForeground(readoutColour_);
    dc.DrawLabel(text, box, wxALIGN_CENTRE);
}

void MixerStrip::drawBars(wxDC& dc) {
    // No bars are drawn when the LED bitmap did not load.
    if (!led_.IsOk())
        return;
    int width = led_.GetWidth(), height = led_.GetHeight();
    auto bar = [&](int column, float level) {
        int top = barTop(level);
        // Drawn as a bitmap, so that the artwork's alpha blends over the strip.
        if (top < height)
            dc.DrawBitmap(led_.GetSubBitmap(wxRect(0, top, width, height - top)), column, layout_.ledTop + top, true);
    };
    // Each bar is the bottom slice of the LED bitmap. For height 100 and top 75, rows 75 to 99 are
    // drawn at ledTop + 75.
    bar(layout_.barLeft, levels_.shownLeft());
    bar(layout_.barRight, levels_.shownRight());
}
