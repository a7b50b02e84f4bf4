/*
 * Drives the master strip. Fader and mute changes go to the MixerWindow under MASTER_CHANNEL, and
 * presses are handled on the knob, the mute button and the clip-lamp row.
 */
#include "app/mixer/MasterPanel.h"

#include "app/resources/Bitmaps.h"
#include "app/mixer/MixerWindow.h"

const StripLayout MasterPanel::kLayout = {
    "master_back", "led", wxSize(64, 210), FaderRange{39, 143, 65}, 26, wxRect(23, 173, 20, 10),
    28, 13, 42, 35, 10, 39,
};

wxBEGIN_EVENT_TABLE(MasterPanel, MixerStrip)
    EVT_LEFT_DOWN(MasterPanel::OnMouseDown)
    EVT_RIGHT_DOWN(MasterPanel::OnMouseDown)
    EVT_MOTION(MasterPanel::OnMotion)
wxEND_EVENT_TABLE()

MasterPanel::MasterPanel(MixerWindow* window)
    : MixerStrip(window, MASTER_CHANNEL, kLayout), window_(window) {
    muteUp_ = loadBitmap("mute_up");
    muteDown_ = loadBitmap("mute_down");
}

void MasterPanel::valueChanged() {
    window_->volumeChanged(MASTER_CHANNEL, getGain());
}

void MasterPanel::setMute(bool mute) {
    mute_ = mute;
    window_->muteChanged(MASTER_CHANNEL, mute_);
    // The same rectangle as the bitmap drawn in draw and tested in OnMouseDown.
    RefreshRect(wxRect(39, 15, 16, 16));
}

void MasterPanel::OnMouseDown(wxMouseEvent& event) {
    event.Skip();
    int x = event.GetX(), y = event.GetY();
    if (pressKnob(event))
        return;
    // Unlike the drummer strips, a click goes through setMute, so it both notifies the window and
    // repaints the button.
    if (39 < x && x < 55 && 15 < y && y < 31) {
        setMute(!mute_);
        return;
    }
    int lampRow = kLayout.lampRow;
    // With lampRow 26 this is rows 27..35. A right press clears every strip's lamps; a left press
    // clears only the master's.
    if (lampRow < y && y < lampRow + 10) {
        if (event.RightDown())
            window_->resetAllClips();
        else
            resetClip();
    }
}

void MasterPanel::OnMotion(wxMouseEvent& event) {
    event.Skip();
    dragKnob(event);
}

void MasterPanel::draw(wxDC& dc) {
    drawBackground(dc);
    // Mute is drawn before the knob, so the knob paints over it wherever the two overlap.
    dc.DrawBitmap(mute_ ? muteDown_ : muteUp_, 39, 15, true);
    drawKnob(dc);
    drawLamps(dc);
    drawReadout(dc);
    drawBars(dc);
}
