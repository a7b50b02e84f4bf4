// Receives the levels of each output channel of a drummer whose per-channel
// mixer is on. Implemented by the main window; the engine holds a plain pointer.
#pragma once

class VellmarkMixerListener {
public:
    // Peaks of one output channel of drummer `slot` in this block, after the
    // channel's gain and pan, before the drummer gain. Audio thread, every
    // block, host lock and slot lock held: only store.
    virtual void setLevel(int slot, int outputChannel, float peakLeft, float peakRight) = 0;

protected:
    ~VellmarkMixerListener() = default;
};
