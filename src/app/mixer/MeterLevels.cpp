#include "app/mixer/MeterLevels.h"

#include <cmath>

float MeterLevels::nextLevel(float peak, float previous, bool& clipped) {
    float level;
    if (peak > 0.0f)
        level = static_cast<float>((10.0 * std::log10(static_cast<double>(peak)) + 40.0) / 40.0);
    else
        level = previous * 0.5f;  // silence (or a NaN peak): the bar falls by half
    clipped = level > 1.0f;
    // Clamped before it is stored, so the painter never sees a bar above full.
    return clipped ? 1.0f : level;
}

void MeterLevels::setLevels(float peakLeft, float peakRight) {
    bool clipped = false;
    left_.store(nextLevel(peakLeft, left(), clipped), std::memory_order_relaxed);
    if (clipped)
        clipLeft_.store(true, std::memory_order_relaxed);
    right_.store(nextLevel(peakRight, right(), clipped), std::memory_order_relaxed);
    if (clipped)
        clipRight_.store(true, std::memory_order_relaxed);
}

void MeterLevels::saveFirst(float peakLeft, float peakRight) {
    savedLeft_.store(peakLeft, std::memory_order_relaxed);
    savedRight_.store(peakRight, std::memory_order_relaxed);
}

void MeterLevels::addSecond(float peakLeft, float peakRight) {
    setLevels(peakLeft + savedLeft_.load(std::memory_order_relaxed),
              peakRight + savedRight_.load(std::memory_order_relaxed));
}

void MeterLevels::resetClip() {
    clipLeft_.store(false, std::memory_order_relaxed);
    clipRight_.store(false, std::memory_order_relaxed);
}
