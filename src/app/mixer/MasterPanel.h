// The master strip of the drummer mixer window: fader, meter and mute of the
// engine's master output.
#pragma once

#include "app/mixer/MixerStrip.h"

class MixerWindow;

class MasterPanel : public MixerStrip {
public:
    static const StripLayout kLayout;

    // The window is also the parent.
    explicit MasterPanel(MixerWindow* window);

    void setMute(bool mute);
    bool isMuted() const { return mute_; }

    void valueChanged() override;
    void draw(wxDC& dc) override;

private:
    void OnMouseDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

    MixerWindow* window_;
    wxBitmap muteUp_, muteDown_;
    bool mute_ = false;

    wxDECLARE_EVENT_TABLE();
};
