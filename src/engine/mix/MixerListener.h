// Receives the peak levels of the drummers and of the master. Implemented by
// the drummer mixer window; the engine holds a plain pointer.
#pragma once

// Channel number of the master strip in MixerListener::setLevel.
constexpr int MASTER_CHANNEL = 1000;

class MixerListener {
public:
    // Peaks since the last report; channel 0..11 is a drummer slot,
    // MASTER_CHANNEL the master. Audio thread, host lock held: only store.
    virtual void setLevel(int channel, float peakLeft, float peakRight) = 0;

protected:
    ~MixerListener() = default;
};
