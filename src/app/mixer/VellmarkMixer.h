// The output-channel mixer of a drummer of the large family: one strip per
// output pin of the plug-in (a stereo pin takes one strip for two outputs),
// each setting the gain, pan, mute, solo and output pair of its outputs in
// the engine's per-channel mixer of the drummer's slot. Created hidden with
// the drummer window; its close box hides it. The project code reads and
// applies every strip value through the getters and setters below.
#pragma once

#include "app/mixer/OutputPinMap.h"
#include "app/mixer/VellmarkPanel.h"
#include "app/shell/ChildFrame.h"
#include "platform/VstInterface.h"

#include <wx/timer.h>

class wxScrolledWindow;

#include <atomic>
#include <vector>

class tandorhost;

class VellmarkMixer : public ChildFrame {
public:
    // Asks the plug-in for its output pins (a pin it refuses, or a call that
    // fails, gives that output no strip). GUI thread.
    VellmarkMixer(wxWindow* parent, tandorhost* engine, AEffect* plugin, int slot);
    ~VellmarkMixer() override;

    // Audio thread, engine and slot locks held: the peaks of one output
    // channel. Outputs without a strip are ignored. Stores only.
    void setLevel(int output, float peakLeft, float peakRight);
    // Whether the window is shown, as last set through Show. Any thread: the
    // main window asks on the audio thread before it passes levels on.
    bool isShownForLevels() const { return shown_.load(std::memory_order_relaxed); }
    // Shows or hides the window and keeps isShownForLevels in step. GUI thread.
    bool Show(bool show = true) override;

    // ---- Strip values (GUI thread); strip indices outside
    // 0..getStripCount()-1 are ignored by setters and give defaults ----

    int getStripCount() const { return static_cast<int>(strips_.size()); }
    VellmarkPanel* getStrip(int strip) const;
    // One flag per output pair of the device, count pairs.
    void enableRoutes(const bool* available, int count);
    // Route 1..8; others, and pairs not available, are ignored.
    void setRoute(int strip, int route);
    int getRoute(int strip) const;  // 1 when there is no such strip
    void setPan(int strip, int x, bool right);
    int getPan(int strip, bool right) const;  // 0 when there is no such strip
    void setMute(int strip, bool mute);
    bool isMuted(int strip) const;
    void setSolo(int strip, bool solo);
    bool isSoloed(int strip) const;
    // Old project files: the knob row as stored.
    void setFaderPosition(int strip, int row);
    void setVolume(int strip, float gain);
    float getVolume(int strip) const;  // 0 when there is no such strip

    tandorhost* getEngine() const { return engine_; }
    int getSlot() const { return slot_; }
    const OutputPinMap& pinMap() const { return pins_; }
    // Whether the strips are wider than the window, which then has a
    // horizontal scroll bar (only when they are wider than the work area).
    bool scrolls() const;
    // The scrolled window the strips are children of.
    wxScrolledWindow* stripArea() const { return stripArea_; }

    // The 100 ms tick: refreshMeters now.
    void OnTimer(wxTimerEvent& event);
    // Every strip's meter, left to right, as at `nowSeconds` on the steady
    // clock (MeterLevels::steadySeconds). GUI thread.
    void refreshMeters(double nowSeconds);
    // Wheel over the frame: the strip under the pointer (x / 53) turns.
    void OnMouseWheel(wxMouseEvent& event);

private:
    void OnClose(wxCloseEvent& event);
    // As wide as the strips, or as the work area of the parent's screen
    // with a scroll bar below the strips.
    void fitToWorkArea(wxWindow* parent);

    tandorhost* engine_;
    int slot_;
    OutputPinMap pins_;
    wxScrolledWindow* stripArea_;  // child; holds the strips
    std::vector<VellmarkPanel*> strips_;  // fixed after construction; children of stripArea_
    wxTimer timer_;
    std::atomic<bool> shown_{false};

    wxDECLARE_EVENT_TABLE();
};
