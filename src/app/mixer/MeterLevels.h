// The two meter values of a strip and their clip lamps, shared between the
// audio thread (which stores new peaks) and the GUI thread (which paints
// them every 100 ms). Every field is a relaxed atomic: the audio thread never
// waits for the GUI, and the GUI only ever needs a recent value.
#pragma once

#include <atomic>

class MeterLevels {
public:
    // Audio thread: applies the meter law to new peaks of both sides. A peak
    // above 0 sets the level to (10 log10(peak) + 40) / 40; silence halves
    // it. A level above 1 lights that side's lamp and is stored as 1.
    void setLevels(float peakLeft, float peakRight);

    // Audio thread, stereo output strips: the first channel's peaks of this
    // block, kept until the second channel arrives.
    void saveFirst(float peakLeft, float peakRight);
    // Audio thread: the second channel's peaks plus the saved first ones go
    // through the meter law.
    void addSecond(float peakLeft, float peakRight);

    // GUI thread: turns both lamps off.
    void resetClip();

    // Any thread.
    float left() const { return left_.load(std::memory_order_relaxed); }
    float right() const { return right_.load(std::memory_order_relaxed); }
    bool clipLeft() const { return clipLeft_.load(std::memory_order_relaxed); }
    bool clipRight() const { return clipRight_.load(std::memory_order_relaxed); }

    // The meter law for one side: the new level from a peak and the side's
    // level so far; clipped says whether the lamp lights.
    static float nextLevel(float peak, float previous, bool& clipped);

private:
    std::atomic<float> left_{0.0f};        // audio writes, GUI reads
    std::atomic<float> right_{0.0f};       // audio writes, GUI reads
    std::atomic<bool> clipLeft_{false};    // audio sets, GUI clears
    std::atomic<bool> clipRight_{false};   // audio sets, GUI clears
    std::atomic<float> savedLeft_{0.0f};   // audio thread only
    std::atomic<float> savedRight_{0.0f};  // audio thread only
};
