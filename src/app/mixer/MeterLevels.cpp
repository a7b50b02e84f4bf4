#include "app/mixer/MeterLevels.h"

#include <algorithm>
#include <chrono>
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

double MeterLevels::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool MeterLevels::holdsLastReport(double secondsSinceReport, double periodSeconds) {
    return secondsSinceReport <= std::max(periodSeconds, 0.0) + kRefreshSeconds;
}

void MeterLevels::takeForPaint(double nowSeconds, double periodSeconds) {
    if (paint_ != Paint::HeldSincePaint)
        return;
    const float left = heldLeft_.exchange(kNoReport, std::memory_order_relaxed);
    const float right = heldRight_.exchange(kNoReport, std::memory_order_relaxed);
    if (left != kNoReport || right != kNoReport) {
        // A side whose report comes in just after this take keeps its level
        // until the next paint.
        if (left != kNoReport)
            shownLeft_ = left;
        if (right != kNoReport)
            shownRight_ = right;
        lastReportSeconds_ = nowSeconds;
    } else if (!holdsLastReport(nowSeconds - lastReportSeconds_, periodSeconds)) {
        bool clipped = false;  // no report for too long: silence
        shownLeft_ = nextLevel(0.0f, shownLeft_, clipped);
        shownRight_ = nextLevel(0.0f, shownRight_, clipped);
    }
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
