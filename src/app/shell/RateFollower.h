// The engine's sample rate following the audio stream's. The engine makes
// no rate change while its render is held inside a plug-in past its bound
// (no plug-in could be told the rate meanwhile); such a change is made once
// the plug-in is back: tried again every half second on the GUI thread,
// never inside a wait on the audio server (a timer fires there too). A
// stream that comes at the rate the engine already has (Reset Device, a
// new buffer size) gives the plug-ins an earlier change left switched off
// another try. Every try answers once it is made: whoever made the follower
// hears of each plug-in still switched off after it, and of each that
// refused the rate at it, so that a user who tried again sees what came of
// it.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>

class tandorhost;

class RateFollower : public wxEvtHandler {
public:
    static constexpr int kRetryMilliseconds = 500;
    // Called on the GUI thread, right after a try that left any plug-in
    // switched off or refusing `rate` (bits as
    // tandorhost::switchedOffPlugins; a plug-in switched off is not also
    // named as refusing).
    using Answer = std::function<void(std::uint32_t switchedOff, std::uint32_t refused, double rate)>;

    // For `engine` (may be null: then nothing ever happens). GUI thread.
    explicit RateFollower(tandorhost* engine, Answer answer = {});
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
    // Tells of the plug-ins still switched off after the try just made, and
    // of those among `tried` (the ones it told the rate) that refused it.
    void answer(std::uint32_t tried, double rate);
    void OnTimer(wxTimerEvent& event);

    tandorhost* engine_;
    Answer answer_;
    double pendingRate_ = 0.0;  // 0: none waits
    wxTimer timer_;
};
