// The engine's sample rate following the audio stream's. The engine makes
// no rate change while its render is held inside a plug-in past its bound
// (no plug-in could be told the rate meanwhile); such a change is made once
// the plug-in is back: tried again every half second on the GUI thread,
// never inside a wait on the audio server (a timer fires there too). A
// stream that comes at the rate the engine already has (Reset Device, a
// new buffer size) gives the plug-ins an earlier change left switched off
// another try. Whoever made the follower hears of each plug-in that a
// change leaves switched off, once.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>

class tandorhost;

class RateFollower : public wxEvtHandler {
public:
    static constexpr int kRetryMilliseconds = 500;
    // Called on the GUI thread, right after the change, with the plug-ins
    // it has just switched off (bits as tandorhost::switchedOffPlugins).
    using SwitchedOff = std::function<void(std::uint32_t plugins, double rate)>;

    // For `engine` (may be null: then nothing ever happens). GUI thread.
    explicit RateFollower(tandorhost* engine, SwitchedOff switchedOff = {});
    ~RateFollower() override;
    RateFollower(const RateFollower&) = delete;
    RateFollower& operator=(const RateFollower&) = delete;

    // The stream now runs at `rate`: the engine follows, now or once its
    // render answers. A later rate replaces one still waiting. GUI thread.
    void follow(double rate);
    // Whether a change waits for the render. GUI thread.
    bool waiting() const { return pendingRate_ > 0.0; }

private:
    void tryNow();
    void waitForTheRender();
    // Tells of the plug-ins switched off now that were not `before`.
    void tellSwitchedOff(std::uint32_t before, double rate);
    void OnTimer(wxTimerEvent& event);

    tandorhost* engine_;
    SwitchedOff switchedOff_;
    double pendingRate_ = 0.0;  // 0: none waits
    wxTimer timer_;
};
