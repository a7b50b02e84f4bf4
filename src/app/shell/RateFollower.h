// The engine's sample rate following the audio stream's. The engine makes
// no rate change while its render is held inside a plug-in past its bound
// (no plug-in could be told the rate meanwhile); such a change is made once
// the plug-in is back: tried again every half second on the GUI thread,
// never inside a wait on the audio server (a timer fires there too).
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

class tandorhost;

class RateFollower : public wxEvtHandler {
public:
    static constexpr int kRetryMilliseconds = 500;

    // For `engine` (may be null: then nothing ever happens). GUI thread.
    explicit RateFollower(tandorhost* engine);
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
    void OnTimer(wxTimerEvent& event);

    tandorhost* engine_;
    double pendingRate_ = 0.0;  // 0: none waits
    wxTimer timer_;
};
