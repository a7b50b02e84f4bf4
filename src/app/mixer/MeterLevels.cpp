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
    const float left = nextLevel(peakLeft, this->left(), clipped);
    left_.store(left, std::memory_order_relaxed);
    if (clipped)
        clipLeft_.store(true, std::memory_order_relaxed);
    const float right = nextLevel(peakRight, this->right(), clipped);
    right_.store(right, std::memory_order_relaxed);
    if (clipped)
        clipRight_.store(true, std::memory_order_relaxed);
    if (paint_ == Paint::HeldSincePaint) {
        raise(heldLeft_, left);
        raise(heldRight_, right);
    }
}

void MeterLevels::raise(std::atomic<float>& held, float level) {
    // Only the painter's take competes with this: the loop ends at once
    // unless a paint came in between.
    float current = held.load(std::memory_order_relaxed);
    while (level > current && !held.compare_exchange_weak(current, level, std::memory_order_relaxed)) {
    }
}

float MeterLevels::take(std::atomic<float>& held, float shown) {
    const float level = held.exchange(kNoReport, std::memory_order_relaxed);
    if (level != kNoReport)
        return level;
    bool clipped = false;
    return nextLevel(0.0f, shown, clipped);  // no report: silence
}

void MeterLevels::takeForPaint() {
    if (paint_ != Paint::HeldSincePaint)
        return;
    shownLeft_ = take(heldLeft_, shownLeft_);
    shownRight_ = take(heldRight_, shownRight_);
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
