#include "app/mixer/VellmarkPanel.h"

#include "app/resources/Bitmaps.h"
#include "app/mixer/VellmarkMixer.h"
#include "engine/host/tandorHost.h"

#include <algorithm>

namespace {

constexpr int kPanRowMono = 15, kPanRowLeft = 10, kPanRowRight = 20;
constexpr int kPanKnobWidth = 11;
constexpr int kMuteX = 29, kSoloX = 10, kButtonY = 30, kButtonSize = 16;

}  // namespace

const StripLayout VellmarkPanel::kLayout = {
    "vlmback_mono", "led_vellmark", wxSize(53, 213), FaderRange{47, 127, 67}, 19, wxRect(0, 156, 53, 15),
    45, 7, 36, 52, 4, 33,
};

wxBEGIN_EVENT_TABLE(VellmarkPanel, MixerStrip)
    EVT_LEFT_DOWN(VellmarkPanel::OnLeftDown)
    EVT_LEFT_UP(VellmarkPanel::OnLeftUp)
    EVT_MOTION(VellmarkPanel::OnMotion)
    EVT_MENU_RANGE(1, VellmarkPanel::kRoutes, VellmarkPanel::OnRoute)
wxEND_EVENT_TABLE()

namespace {

StripLayout layoutFor(bool stereo) {
    StripLayout layout = VellmarkPanel::kLayout;
    layout.background = stereo ? "vlmback_stereo" : "vlmback_mono";
    return layout;
}

}  // namespace

VellmarkPanel::VellmarkPanel(VellmarkMixer* mixer, int firstOutput, bool stereo, const wxString& name)
    : MixerStrip(mixer, firstOutput, layoutFor(stereo)),
      mixer_(mixer),
      panLeft_(stereo ? kPanMin : 21),
      panRight_(stereo ? kPanMax : 21),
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
        routeMenu_->Enable(i, false);
    }
    routeMenu_->Check(1, true);
    routeLabel_ = routeMenu_->GetLabelText(1);
    if (stereo_) {
        sendPan(false);
        sendPan(true);
    }
}

VellmarkPanel::~VellmarkPanel() {
    delete routeMenu_;
}

void VellmarkPanel::valueChanged() {
    mixer_->getEngine()->setChannelVolume(mixer_->getSlot(), getFirstOutput(), stereo_, getGain());
}

void VellmarkPanel::sendPan(bool right) {
    if (right && !stereo_)
        return;
    int x = right ? panRight_ : panLeft_;
    float pan = static_cast<float>(x - kPanMin) / static_cast<float>(kPanMax - kPanMin);
    mixer_->getEngine()->setChannelPan(mixer_->getSlot(), getFirstOutput() + (right ? 1 : 0), pan);
}

int VellmarkPanel::panRow(bool right) const {
    if (!stereo_)
        return kPanRowMono;
    return right ? kPanRowRight : kPanRowLeft;
}

void VellmarkPanel::setPan(int x, bool right) {
    x = std::clamp(x, kPanMin, kPanMax);
    (right ? panRight_ : panLeft_) = x;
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
    mixer_->getEngine()->setChannelSolo(mixer_->getSlot(), getFirstOutput(), solo_, stereo_, true);
    RefreshRect(wxRect(kSoloX, kButtonY, kButtonSize, kButtonSize));
}

bool VellmarkPanel::isRouteEnabled(int route) const {
    return route >= 1 && route <= kRoutes && routeMenu_->IsEnabled(route);
}

void VellmarkPanel::setRoute(int route) {
    if (!isRouteEnabled(route))
        return;
    routeMenu_->Check(route_, false);
    route_ = route;
    routeMenu_->Check(route_, true);
    routeLabel_ = routeMenu_->GetLabelText(route_);
    mixer_->getEngine()->setChannelRoute(mixer_->getSlot(), getFirstOutput(), route_ - 1, stereo_);
    RefreshRect(wxRect(0, 176, GetSize().x, 15), false);
}

void VellmarkPanel::enableRoutes(const bool* available, int count) {
    bool currentAvailable = route_ - 1 < count && available[route_ - 1];
    for (int i = 0; i < count && i < kRoutes; ++i) {
        routeMenu_->Enable(i + 1, available[i]);
        if (available[i] && !currentAvailable) {
            setRoute(i + 1);
            currentAvailable = true;
        }
    }
}

void VellmarkPanel::setLevels(int output, float peakLeft, float peakRight) {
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
    if (pressKnob(event))
        return;
    if (y < kButtonY) {
        if (stereo_ && y >= kPanRowRight) {
            if (panRight_ < x && x < panRight_ + kPanKnobWidth)
                panGrabRight_ = x - panRight_;
        } else if (panLeft_ < x && x < panLeft_ + kPanKnobWidth) {
            panGrabLeft_ = x - panLeft_;
        }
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
    if (kLayout.lampRow < y && y < kLayout.lampRow + 10) {
        resetClip();
        return;
    }
    if (171 <= y && y <= 191)
        runMenu(*routeMenu_, wxPoint(10, 187));
}

void VellmarkPanel::OnLeftUp(wxMouseEvent& event) {
    panGrabLeft_ = 0;
    panGrabRight_ = 0;
    MixerStrip::OnLeftUp(event);
}

void VellmarkPanel::OnMotion(wxMouseEvent& event) {
    event.Skip();
    if (!event.LeftIsDown() || dragKnob(event))
        return;
    if (panGrabLeft_ != 0)
        setPan(event.GetX() - panGrabLeft_, false);
    else if (panGrabRight_ != 0)
        setPan(event.GetX() - panGrabRight_, true);
}

void VellmarkPanel::OnRoute(wxCommandEvent& event) {
    setRoute(event.GetId());
}

void VellmarkPanel::draw(wxDC& dc) {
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
