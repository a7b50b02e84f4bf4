// The custom-drawn strip every mixer is made of: a bitmap fader with a dB
// read-out and a two-bar peak meter with a clip lamp above each bar. The
// kinds (drummer, master, output channel) add buttons and labels. Strips hold
// no audio: a fader move becomes a linear gain handed on by valueChanged,
// and peaks arrive from the audio thread through setLevels, to be painted by
// the owning window's 100 ms timer through updateMeter.
#pragma once

#include "app/mixer/FaderLaw.h"
#include "app/mixer/MeterLevels.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <functional>

// Pixel geometry of one kind of strip, in the strip's own coordinates.
struct StripLayout {
    const char* background;  // bitmap name
    const char* led;         // bitmap name of the lit meter bar
    wxSize size;
    FaderRange fader;
    int knobColumn;
    wxRect readout;  // the dB read-out box
    int lampRow;
    int lampLeft, lampRight;  // x of the two lamps
    int ledTop;               // y of a full bar's top edge
    int barLeft, barRight;    // x of the two bars
};

class MixerStrip : public wxWindow {
public:
    static constexpr int kKnobHeight = 31;
    static constexpr int kKnobWidth = 19;

    // `paint` says what the meter shows (MeterLevels::Paint).
    MixerStrip(wxWindow* parent, int channel, const StripLayout& layout,
               MeterLevels::Paint paint = MeterLevels::Paint::Latest);
    ~MixerStrip() override;

    // Both lamps off; the lamp row repainted. GUI thread.
    virtual void resetClip();
    // Called after every change of the knob row. GUI thread.
    virtual void valueChanged() {}

    // The linear gain of the knob row (0 at the bottom row); remembers its
    // dB for the read-out. GUI thread.
    float getGain();
    float getVolume() { return getGain(); }
    // Places the knob for a linear gain (see faderRowOfGain; a non-finite
    // gain is refused), then valueChanged. GUI thread.
    void setGain(float gain);
    // Places the knob at a row (old project files): rows above the top row
    // go to the top; below the bottom row they stay where they fall. Then
    // valueChanged. GUI thread.
    void setPosition(int row);
    // New peaks of both sides. Audio thread: stores only.
    void setLevels(float peakLeft, float peakRight);
    // The timer's refresh at `nowSeconds` (MeterLevels::steadySeconds):
    // repaints the lamps and the band of each bar between its last drawn and
    // its new top. GUI thread.
    void updateMeter(double nowSeconds);
    // One wheel event: 3 rows up or down within the fader range. Windows
    // forward wheel events over their background here. GUI thread.
    void OnMouseWheel(wxMouseEvent& event);

    // How a strip's popup menu is run; tests replace it because a real
    // popup waits for the user. Empty: the library's popup.
    using MenuRunner = std::function<void(MixerStrip& strip, wxMenu& menu)>;
    static void setMenuRunner(MenuRunner runner);

    // Paints the whole strip into any device context. GUI thread.
    virtual void draw(wxDC& dc) = 0;

    int getChannel() const { return channel_; }
    int getKnobRow() const { return knobRow_; }
    // The row the knob is drawn and grabbed at: the knob row, but never
    // below the fader's bottom row.
    int drawnKnobRow() const;
    bool isDragging() const { return grab_ != 0; }
    float getDb() const { return db_; }
    const StripLayout& layout() const { return layout_; }
    const MeterLevels& levels() const { return levels_; }
    // The read-out as painted.
    wxString readoutText() const;

protected:
    // A press on the knob (knob row < y < knob row + 31, any x): a left press
    // starts a drag; Meta or Ctrl returns the knob to 0 dB. False when the
    // press is elsewhere.
    bool pressKnob(const wxMouseEvent& event);
    // A left-button motion while a drag runs; false when none runs.
    bool dragKnob(const wxMouseEvent& event);
    // The drag ends.
    void OnLeftUp(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);

    void drawBackground(wxDC& dc);
    void drawKnob(wxDC& dc);
    void drawLamps(wxDC& dc);
    void drawReadout(wxDC& dc);
    void drawBars(wxDC& dc);
    // Centred text in the label font or the read-out font and colour.
    void drawLabel(wxDC& dc, const wxString& text, const wxRect& box);
    void drawReadoutText(wxDC& dc, const wxString& text, const wxRect& box);
    void refreshFader(int fromRow, int toRow);
    // Pops the menu up at a point of the strip and returns when it closed.
    void runMenu(wxMenu& menu, const wxPoint& at);

    wxBitmap knob_;
    wxBitmap background_;
    wxBitmap lamp_;
    wxBitmap led_;
    wxFont readoutFont_;
    wxFont labelFont_;
    wxColour readoutColour_{83, 190, 248};
    MeterLevels levels_;

private:
    void moveKnob(int row);
    // Top row of a lit bar for a level, clamped to the bitmap.
    int barTop(float level) const;

    StripLayout layout_;
    int channel_;
    int knobRow_;
    int grab_ = 0;  // press offset inside the knob while dragging; 0: no drag
    float db_ = 0.0f;
    float drawnLeft_ = 0.0f, drawnRight_ = 0.0f;  // GUI thread
    bool drawnClipLeft_ = false, drawnClipRight_ = false;

    wxDECLARE_EVENT_TABLE();
};
