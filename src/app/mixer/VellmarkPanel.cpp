/*
 * One 53×213 channel strip of the Vellmark mixer. It adds pan knobs (one for mono, two for
 * stereo), mute and solo buttons and an output-pair menu to the fader, meter, lamps and readout
 * drawn by MixerStrip. Each change is stored on the panel, sent to the engine for the mixer's slot
 * and the strip's first output, and repaints only the affected band. Route choices are remembered
 * even when the device lacks that pair, and the strip falls back to the lowest available pair
 * until the chosen one returns.
 */
#include "app/mixer/VellmarkPanel.h"

#include "app/resources/Bitmaps.h"
#include "app/mixer/VellmarkMixer.h"
#include "engine/host/tandorHost.h"

#include <algorithm>

namespace {

// These are the y positions of the pan knob rows: the single mono row, and the left and right rows
// of a stereo strip.
constexpr int kPanRowMono = 15, kPanRowLeft = 10, kPanRowRight = 20;
constexpr int kPanMonoStart = 21;  // where a new mono strip's knob stands: the centre
// The right position of a mono strip whose knob was set by hand: a mono
// strip has no right knob, so a project keeps there whether its knob at 21
// means the centre (untouched) or 14/31 (placed there).
constexpr int kPanSetByHand = 0;
constexpr float kPanCentre = 0.5f;
constexpr int kPanKnobWidth = 11;
// Mute and solo share one 16-pixel button row starting at y 30; everything above that row belongs
// to the pan knobs.
constexpr int kMuteX = 29, kSoloX = 10, kButtonY = 30, kButtonSize = 16;

}  // namespace

// Mono and stereo strips share this layout; layoutFor only swaps the background name.
const StripLayout VellmarkPanel::kLayout = {
    "vlmback_mono", "led_vellmark", wxSize(53, 213), FaderRange{47, 127, 67}, 19, wxRect(0, 156, 53, 15),
    45, 7, 36, 52, 4, 33,
};

wxBEGIN_EVENT_TABLE(VellmarkPanel, MixerStrip)
    EVT_LEFT_DOWN(VellmarkPanel::OnLeftDown)
    EVT_LEFT_UP(VellmarkPanel::OnLeftUp)
    EVT_MOTION(VellmarkPanel::OnMotion)
    EVT_LEFT_DCLICK(VellmarkPanel::OnLeftDClick)
    EVT_MENU_RANGE(1, VellmarkPanel::kRoutes, VellmarkPanel::OnRoute)
wxEND_EVENT_TABLE()

namespace {

StripLayout layoutFor(bool stereo) {
    StripLayout layout = VellmarkPanel::kLayout;
    layout.background = stereo ? "vlmback_stereo" : "vlmback_mono";
    return layout;
}

}  // namespace

VellmarkPanel::VellmarkPanel(VellmarkMixer* mixer, wxWindow* parent, int firstOutput, bool stereo,
                             const wxString& name)
    // Reports come every short block, and none while the channel is
    // silent: the meter shows the loudest since the last paint.
    : MixerStrip(parent, firstOutput, layoutFor(stereo), MeterLevels::Paint::HeldSincePaint),
      mixer_(mixer),
      panLeft_(stereo ? kPanMin : kPanMonoStart),
      panRight_(stereo ? kPanMax : kPanMonoStart),
      stereo_(stereo),
      name_(name) {
    muteUp_ = loadBitmap("mute_up");
    muteDown_ = loadBitmap("mute_down");
    soloUp_ = loadBitmap("solo_up");
    soloDown_ = loadBitmap("solo_down");
    panKnob_ = loadBitmap("pan_regel");
    routeMenu_ = new wxMenu;
    for (int i = 1; i <= kRoutes; ++i) {
        routeMenu_->AppendCheckItem(i, wxString::Format("Ch. %i+%i", 2 * i - 1, 2 * i));
        // Every pair starts disabled until enableRoutes reports the device's pairs.
        routeMenu_->Enable(i, false);
    }
    routeMenu_->Check(1, true);
    routeLabel_ = routeMenu_->GetLabelText(1);
    // A stereo strip sends both pans now, so the engine matches knobs starting at kPanMin and
    // kPanMax. A mono strip sends no pan here.
    if (stereo_) {
        sendPan(false);
        sendPan(true);
    }
}

VellmarkPanel::~VellmarkPanel() {
    // The menu is owned by the panel, not attached to any window, so it is deleted here.
    delete routeMenu_;
}

void VellmarkPanel::valueChanged() {
    mixer_->getEngine()->setChannelVolume(mixer_->getSlot(), getFirstOutput(), stereo_, getGain());
}

void VellmarkPanel::sendPan(bool right) {
    int x = right ? panRight_ : panLeft_;
    // The knob position maps linearly onto 0..1: kPanMin gives 0, kPanMax gives 1, and the
    // midpoint gives 0.5.
    sendPanValue(right, static_cast<float>(x - kPanMin) / static_cast<float>(kPanMax - kPanMin));
}

void VellmarkPanel::sendPanValue(bool right, float pan) {
    // A mono strip has no right channel, so a right pan is dropped.
    if (right && !stereo_)
        return;
    mixer_->getEngine()->setChannelPan(mixer_->getSlot(), getFirstOutput() + (right ? 1 : 0), pan);
}

void VellmarkPanel::resetPan(bool right) {
    if (!stereo_) {
        panLeft_ = kPanMonoStart;
        panRight_ = kPanMonoStart;
        // The exact centre is sent as a constant rather than computed from 21. panRight_ also goes
        // back to 21, which clears the set-by-hand marker.
        sendPanValue(false, kPanCentre);
    } else {
        (right ? panRight_ : panLeft_) = right ? kPanMax : kPanMin;
        sendPan(right);
    }
    // Only the 13-pixel band of the affected knob row is repainted.
    RefreshRect(wxRect(0, panRow(right), GetSize().x, 13), false);
}

// Returns 0 for the left or mono knob, 1 for the right knob, and -1 for no knob. The test excludes
// both edges, so a knob at 30 is hit only for x 31..40.
int VellmarkPanel::panKnobAt(int x, int y) const {
    if (y >= kButtonY)
        return -1;
    if (stereo_ && y >= kPanRowRight)
        return panRight_ < x && x < panRight_ + kPanKnobWidth ? 1 : -1;
    return panLeft_ < x && x < panLeft_ + kPanKnobWidth ? 0 : -1;
}

int VellmarkPanel::panRow(bool right) const {
    if (!stereo_)
        return kPanRowMono;
    return right ? kPanRowRight : kPanRowLeft;
}

// Projects restore the left position first, then the right. Example for mono: left 21 then right 0
// first resets to the centre, then re-places the knob at 21 by hand and marks panRight_ 0 again.
void VellmarkPanel::setPan(int x, bool right) {
    if (stereo_) {
        placePan(x, right);
    } else if (right) {
        // Comes after the left position: the knob was set by hand where it
        // stands. Any other value (older projects wrote 21) changes nothing.
        if (x == kPanSetByHand)
            placePan(panLeft_, false);
    } else if (x == kPanMonoStart) {
        resetPan(false);
    } else {
        placePan(x, false);
    }
}

void VellmarkPanel::placePan(int x, bool right) {
    x = std::clamp(x, kPanMin, kPanMax);
    (right ? panRight_ : panLeft_) = x;
    if (!stereo_)
        panRight_ = kPanSetByHand;
    sendPan(right);
    RefreshRect(wxRect(0, panRow(right), GetSize().x, 13), false);
}

void VellmarkPanel::setMute(bool mute) {
    mute_ = mute;
    mixer_->getEngine()->setChannelMute(mixer_->getSlot(), getFirstOutput(), mute_, stereo_);
    RefreshRect(wxRect(kMuteX, kButtonY, kButtonSize, kButtonSize));
}

void VellmarkPanel::setSolo(bool solo) {
    solo_ = solo;
    // This differs from a solo click only in the last argument to setChannelSolo: true here, false
    // in OnLeftDown.
    mixer_->getEngine()->setChannelSolo(mixer_->getSlot(), getFirstOutput(), solo_, stereo_, true);
    RefreshRect(wxRect(kSoloX, kButtonY, kButtonSize, kButtonSize));
}

bool VellmarkPanel::isRouteEnabled(int route) const {
    return route >= 1 && route <= kRoutes && routeMenu_->IsEnabled(route);
}

void VellmarkPanel::setRoute(int route) {
    if (route < 1 || route > kRoutes)
        return;
    chosenRoute_ = route;
    followChosenRoute();
}

void VellmarkPanel::followChosenRoute() {
    // Example: with route 5 chosen and a device of two pairs, the strip plays on 1. A later device
    // with eight pairs brings it back to 5. If no pair is available, the current route stays.
    int target = isRouteEnabled(chosenRoute_) ? chosenRoute_ : 0;
    for (int route = 1; target == 0 && route <= kRoutes; ++route)
        if (isRouteEnabled(route))
            target = route;
    if (target != 0 && target != route_)
        playOn(target);
}

void VellmarkPanel::playOn(int route) {
    routeMenu_->Check(route_, false);
    route_ = route;
    routeMenu_->Check(route_, true);
    routeLabel_ = routeMenu_->GetLabelText(route_);
    // The engine counts output pairs from 0, menu ids from 1.
    mixer_->getEngine()->setChannelRoute(mixer_->getSlot(), getFirstOutput(), route_ - 1, stereo_);
    // Repaints the route readout band at y 176, the same rectangle draw uses for the route label.
    RefreshRect(wxRect(0, 176, GetSize().x, 15), false);
}

void VellmarkPanel::enableRoutes(const bool* available, int count) {
    // Pairs beyond the device's count are gone, whatever an earlier device had.
    for (int i = 0; i < kRoutes; ++i)
        routeMenu_->Enable(i + 1, i < count && available[i]);
    followChosenRoute();
}

void VellmarkPanel::setLevels(int output, float peakLeft, float peakRight) {
    // A mono strip takes both peaks of its one output. A stereo strip gets two reports per block,
    // the first saved and the second added, so the meter shows both outputs together.
    if (!stereo_)
        levels_.setLevels(peakLeft, peakRight);
    else if (output == getFirstOutput())
        levels_.saveFirst(peakLeft, peakRight);
    else if (output == getFirstOutput() + 1)
        levels_.addSecond(peakLeft, peakRight);
}

void VellmarkPanel::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    int x = event.GetX(), y = event.GetY();
    // The fader knob handled by MixerStrip takes priority over everything below.
    if (pressKnob(event))
        return;
    if (y < kButtonY) {
        // The grab offset is the pointer's distance from the knob's left edge. Because the hit
        // test excludes the edge it is always at least 1, so 0 can mean no drag.
        int knob = panKnobAt(x, y);
        // Meta is often taken by the window manager on X11: Ctrl resets too.
        if (knob >= 0 && (event.ControlDown() || event.MetaDown()))
            resetPan(knob == 1);
        else if (knob == 1)
            panGrabRight_ = x - panRight_;
        else if (knob == 0)
            panGrabLeft_ = x - panLeft_;
        return;
    }
    if (kButtonY < y && y < kButtonY + kButtonSize) {
        if (kMuteX < x && x < kMuteX + kButtonSize) {
            mute_ = !mute_;
            mixer_->getEngine()->setChannelMute(mixer_->getSlot(), getFirstOutput(), mute_, stereo_);
            RefreshRect(wxRect(kMuteX, kButtonY, kButtonSize, kButtonSize));
        } else if (kSoloX < x && x < kSoloX + kButtonSize) {
            solo_ = !solo_;
            mixer_->getEngine()->setChannelSolo(mixer_->getSlot(), getFirstOutput(), solo_, stereo_, false);
            RefreshRect(wxRect(kSoloX, kButtonY, kButtonSize, kButtonSize));
        }
        return;
    }
    // A click on the ten-pixel band just below the lamp row clears the clip indicator.
    if (kLayout.lampRow < y && y < kLayout.lampRow + 10) {
        resetClip();
        return;
    }
    // The menu opens near the route readout; choosing an item arrives as OnRoute.
    if (171 <= y && y <= 191)
        runMenu(*routeMenu_, wxPoint(10, 187));
}

void VellmarkPanel::OnLeftUp(wxMouseEvent& event) {
    panGrabLeft_ = 0;
    panGrabRight_ = 0;
    // The grabs are cleared before the base handler runs, so no later motion keeps dragging a pan
    // knob.
    MixerStrip::OnLeftUp(event);
}

void VellmarkPanel::OnMotion(wxMouseEvent& event) {
    event.Skip();
    // With the left button up nothing drags, and a fader drag from MixerStrip wins over the pan
    // knobs.
    if (!event.LeftIsDown() || dragKnob(event))
        return;
    if (panGrabLeft_ != 0)
        placePan(event.GetX() - panGrabLeft_, false);
    else if (panGrabRight_ != 0)
        placePan(event.GetX() - panGrabRight_, true);
}

void VellmarkPanel::OnLeftDClick(wxMouseEvent& event) {
    event.Skip();
    int knob = panKnobAt(event.GetX(), event.GetY());
    if (knob >= 0) {
        // The grabs set by the first click of the double click are cleared, so the reset knob does
        // not follow the pointer.
        panGrabLeft_ = panGrabRight_ = 0;
        resetPan(knob == 1);
    }
}

void VellmarkPanel::OnRoute(wxCommandEvent& event) {
    setRoute(event.GetId());
    // A check item chosen again would otherwise be left unchecked.
    routeMenu_->Check(route_, true);
}

void VellmarkPanel::draw(wxDC& dc) {
    // Later draws cover earlier ones: background, fader knob, buttons, lamps, pan knobs, then the
    // text and bars.
    drawBackground(dc);
    drawKnob(dc);
    dc.DrawBitmap(mute_ ? muteDown_ : muteUp_, kMuteX, kButtonY, true);
    dc.DrawBitmap(solo_ ? soloDown_ : soloUp_, kSoloX, kButtonY, true);
    drawLamps(dc);
    if (stereo_) {
        dc.DrawBitmap(panKnob_, panLeft_, kPanRowLeft, true);
        dc.DrawBitmap(panKnob_, panRight_, kPanRowRight, true);
    } else {
        dc.DrawBitmap(panKnob_, panLeft_, kPanRowMono, true);
    }
    drawLabel(dc, name_, wxRect(0, 190, 53, 27));
    drawReadout(dc);
    drawReadoutText(dc, routeLabel_, wxRect(0, 176, 53, 15));
    drawBars(dc);
}
