// One strip of the output-channel mixer: one output of a drummer (or two,
// for a stereo pin) with fader, pan knob(s), mute, solo, a route menu of the
// 8 output pairs, the pin's name and a meter. Every change goes straight to
// the engine's per-channel mixer of the drummer's slot.
#pragma once

#include "app/mixer/MixerStrip.h"

#include <wx/menu.h>

class VellmarkMixer;

class VellmarkPanel : public MixerStrip {
public:
    static const StripLayout kLayout;
    static constexpr int kPanMin = 7;   // x of a knob panned fully left
    static constexpr int kPanMax = 38;  // fully right
    static constexpr int kRoutes = 8;

    // Starts at 0 dB, route 1, not muted or soloed; a stereo strip sends
    // pans 0 and 1 for its two outputs at once, a mono strip sends nothing.
    // A child of `parent` (the mixer's scrolled strip area).
    VellmarkPanel(VellmarkMixer* mixer, wxWindow* parent, int firstOutput, bool stereo, const wxString& name);
    ~VellmarkPanel() override;

    void valueChanged() override;
    void draw(wxDC& dc) override;

    // A project's knob position (left first, then right): x clamped to
    // 7..38 becomes a knob's position and its pan goes to the engine,
    // linearly. A mono strip has no right knob; its right position says
    // whether its knob was set by hand: 0 when it was, else 21. So a mono
    // knob at 21 means the centre, 0.5, as at creation, unless the right
    // position 0 follows: then 14/31, as it was dragged.
    void setPan(int x, bool right);
    // A knob's position; a mono strip's right one is 0 once its knob was
    // set by hand, 21 while it stands untouched (what a project stores).
    int getPan(bool right) const { return right ? panRight_ : panLeft_; }
    // A knob back at its start position: the centre for a mono strip, hard
    // left or right for a stereo strip's knobs.
    void resetPan(bool right);
    // The pan value of a knob as dragged: 0 at x 7, 1 at x 38.
    void sendPan(bool right);
    void setMute(bool mute);
    void setSolo(bool solo);
    bool isMuted() const { return mute_; }
    bool isSoloed() const { return solo_; }
    // Route 1..8 (output pair route - 1) becomes the strip's chosen route;
    // out of range is refused. While the chosen pair is not available the
    // strip plays on the first available pair.
    void setRoute(int route);
    // The chosen route, the user's or the project's: what Save writes.
    int getRoute() const { return chosenRoute_; }
    // The route the strip plays on, checked in its menu and shown.
    int getPlayingRoute() const { return route_; }
    const wxString& getRouteLabel() const { return routeLabel_; }
    // One flag per output pair of the device (count pairs): items of
    // available pairs are enabled, the others disabled; the strip plays on
    // its chosen pair when available, else on the first available one.
    void enableRoutes(const bool* available, int count);
    bool isRouteEnabled(int route) const;

    // Audio thread: the peaks of one of this strip's outputs. A stereo
    // strip shows the sum of its two outputs' left and right contributions.
    void setLevels(int output, float peakLeft, float peakRight);

    bool isStereo() const { return stereo_; }
    int getFirstOutput() const { return getChannel(); }
    const wxString& getName() const { return name_; }
    wxMenu& routeMenu() { return *routeMenu_; }

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRoute(wxCommandEvent& event);
    int panRow(bool right) const;
    // Which pan knob is under (x, y): 0 the left (or only) one, 1 the
    // right one, -1 none.
    int panKnobAt(int x, int y) const;
    void sendPanValue(bool right, float pan);
    // A dragged knob: x clamped to 7..38, its linear pan sent.
    void placePan(int x, bool right);
    // Plays on the chosen route, or on the first available one while it is
    // not available; nothing changes while no route is available.
    void followChosenRoute();
    void playOn(int route);

    VellmarkMixer* mixer_;
    wxBitmap muteUp_, muteDown_, soloUp_, soloDown_, panKnob_;
    int panLeft_, panRight_;
    int panGrabLeft_ = 0, panGrabRight_ = 0;  // press offset in a pan knob; 0: no drag
    bool mute_ = false;
    bool solo_ = false;
    int route_ = 1;        // the route played on; the engine has route_ - 1
    int chosenRoute_ = 1;  // the user's or the project's
    bool stereo_;
    wxString name_;
    wxString routeLabel_;
    wxMenu* routeMenu_;  // owned

    wxDECLARE_EVENT_TABLE();
};
