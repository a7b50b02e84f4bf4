// The two meter values of a strip and their clip lamps, shared between the
// audio thread (which stores new peaks) and the GUI thread (which paints
// them every 100 ms). Every field is a relaxed atomic: the audio thread never
// waits for the GUI, and the GUI only ever needs a recent value.
#pragma once

#include <atomic>
#include <limits>

class MeterLevels {
public:
    // What the painter shows. Latest: the levels as they stand (drummer
    // strips, whose reports already carry the engine's long maximum).
    // HeldSincePaint: the largest level reported since the last paint
    // (output-channel strips, reported every short block and not at all
    // while silent). A paint without a report in between shows the last
    // one again while the next may just not be due (see holdsLastReport),
    // then counts as silence.
    enum class Paint { Latest, HeldSincePaint };

    // Seconds between two paints: the mixers' refresh.
    static constexpr double kRefreshSeconds = 0.1;
    // Now on the steady clock that takeForPaint's times are read from, in
    // seconds. A refresh reads it once for all its strips, so that they
    // judge the same moment.
    static double steadySeconds();

    explicit MeterLevels(Paint paint = Paint::Latest) : paint_(paint) {}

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

    // GUI thread, once per paint: takes the levels to show (see Paint), at
    // `nowSeconds` on a steady clock, with the audio host's period (0 while
    // no stream runs).
    void takeForPaint(double nowSeconds, double periodSeconds);
    // GUI thread: the levels to show, as last taken (Latest: as they stand).
    float shownLeft() const { return paint_ == Paint::Latest ? left() : shownLeft_; }
    float shownRight() const { return paint_ == Paint::Latest ? right() : shownRight_; }

    // Any thread.
    float left() const { return left_.load(std::memory_order_relaxed); }
    float right() const { return right_.load(std::memory_order_relaxed); }
    bool clipLeft() const { return clipLeft_.load(std::memory_order_relaxed); }
    bool clipRight() const { return clipRight_.load(std::memory_order_relaxed); }

    // The meter law for one side: the new level from a peak and the side's
    // level so far; clipped says whether the lamp lights.
    static float nextLevel(float peak, float previous, bool& clipped);

    // Whether a paint that found no new report shows the last one again:
    // while no report has come for at most the audio host's period (reports
    // come once a period at most, in a burst) plus one refresh (the paint
    // that took the last one may have come just before the next).
    static bool holdsLastReport(double secondsSinceReport, double periodSeconds);

private:
    // Held levels mean "no report since the last paint" with this.
    static constexpr float kNoReport = -std::numeric_limits<float>::infinity();
    static void raise(std::atomic<float>& held, float level);

    const Paint paint_;
    std::atomic<float> left_{0.0f};        // audio writes, GUI reads
    std::atomic<float> right_{0.0f};       // audio writes, GUI reads
    std::atomic<bool> clipLeft_{false};    // audio sets, GUI clears
    std::atomic<bool> clipRight_{false};   // audio sets, GUI clears
    std::atomic<float> savedLeft_{0.0f};   // audio thread only
    std::atomic<float> savedRight_{0.0f};  // audio thread only
    std::atomic<float> heldLeft_{kNoReport};   // audio raises, GUI takes
    std::atomic<float> heldRight_{kNoReport};  // audio raises, GUI takes
    float shownLeft_ = 0.0f, shownRight_ = 0.0f;  // GUI thread only
    // When a paint last took a report (steady clock seconds). GUI thread.
    double lastReportSeconds_ = -std::numeric_limits<double>::infinity();
};
