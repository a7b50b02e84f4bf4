#include "engine/transport/BeatClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kSecondsPerMinute = 60.0;

// Truncates toward zero after limiting the value to what an int holds, so a
// far-off click position can never make the conversion undefined.
int truncateToInt(double value)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (!(value > lo))
        return std::numeric_limits<int>::min();
    if (!(value < hi))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

int64_t truncateToInt64(double value)
{
    constexpr double lo = -9.0e18;
    constexpr double hi = 9.0e18;
    if (!(value > lo))
        return static_cast<int64_t>(lo);
    if (!(value < hi))
        return static_cast<int64_t>(hi);
    return static_cast<int64_t>(value);
}
}

double ppqForFrames(int frames, double tempo, double sampleRate)
{
    return frames * tempo / (kSecondsPerMinute * sampleRate);
}

float barLengthFor(int numerator, int denominator)
{
    return static_cast<float>(numerator) * 4.0f / static_cast<float>(denominator);
}

namespace {

// Smallest grid index whose position, kept in single precision as clicks
// are, lies after `position`.
int64_t firstGridIndexAfter(double position, float interval)
{
    int64_t k = truncateToInt64(std::floor(position / interval));
    while (k > 0 && interval * static_cast<float>(k - 1) > position)
        --k;
    while (!(interval * static_cast<float>(k) > position))
        ++k;
    return k;
}

}

bool scheduleClick(ClickState& state, double& barStartPos, const BeatGrid& grid)
{
    if (!(grid.tempo > 0.0) || !(grid.interval > 0.0f) || !(grid.barLength > 0.0f))
        return false;
    // A plug-in can corrupt the time record it reads; such a grid has no
    // click to place.
    if (!std::isfinite(grid.ppqPos) || !std::isfinite(grid.tempo) || !(grid.sampleRate > 0.0) ||
        !std::isfinite(grid.sampleRate))
        return false;
    // End of this block: a click whose grid point falls before it starts now.
    const double end = grid.ppqPos + ppqForFrames(grid.frames, grid.tempo, grid.sampleRate);

    // A grid point more than a frame before the block has passed unheard.
    const double passed = grid.ppqPos - ppqForFrames(1, grid.tempo, grid.sampleRate);
    auto positionOf = [&](int64_t index) { return grid.interval * static_cast<float>(index); };

    bool silent = false;
    bool due = false;  // uncovered, so heard even when its moment has passed
    int64_t k = 0;
    if (state.lastClickPpq == 0.0) {
        // The first click after the metronome starts only finds the grid,
        // unless it lies behind and the next grid point falls in this block.
        if (!(end > grid.interval)) {
            state.coveredUntil = end;
            return false;
        }
        k = truncateToInt64(grid.ppqPos / grid.interval + 0.5);
        silent = true;
        if (positionOf(k) < passed && positionOf(k + 1) < end) {
            ++k;
            silent = false;
        }
    } else {
        // The grid point after the last click played, so that a block longer
        // than half an interval cannot step over one.
        k = firstGridIndexAfter(state.lastClickPpq, grid.interval);
        if (std::isfinite(state.coveredUntil)) {
            // Points the last windows covered had their click; one they did
            // not cover is still to be heard, however late.
            if (positionOf(k) < state.coveredUntil)
                k = firstGridIndexAfter(std::nextafter(state.coveredUntil, -HUGE_VAL), grid.interval);
            due = true;
        } else if (positionOf(k) < passed) {
            // The transport has moved on without us: the first grid point
            // it has not passed.
            k = firstGridIndexAfter(passed, grid.interval);
        }
        if (!(positionOf(k) < end)) {
            state.coveredUntil = end;
            return false;
        }
    }
    const float clickPos = grid.interval * static_cast<float>(k);

    const double frameDistance = (clickPos - grid.ppqPos) * (kSecondsPerMinute / grid.tempo)
                                 * grid.sampleRate;
    if (!std::isfinite(frameDistance))
        return false;
    state.lastClickPpq = clickPos;
    state.playPos = silent ? kSilentClickPos : 0;
    state.offset = truncateToInt(frameDistance + (clickPos - grid.ppqPos >= 0.0 ? 0.5 : -0.5));
    if (state.offset < 0) {
        if (due)
            state.offset = 0;
        else
            state.playPos = kSilentClickPos;   // its moment has passed
    }
    // One click a block: a further grid point inside the window is left
    // uncovered, so the next block plays it.
    state.coveredUntil = std::min(end, static_cast<double>(positionOf(k + 1)));

    // A first beat: the click lies on the start of a bar.
    const double bars = std::nearbyint(static_cast<double>(clickPos) / grid.barLength) - 1.0;
    const float barStart = grid.barLength + static_cast<float>(bars) * grid.barLength;
    if (barStart == clickPos) {
        state.lastAccentPpq = clickPos;
        barStartPos = clickPos;
        state.accent = true;
    } else {
        state.accent = false;
    }
    return true;
}

void advanceClick(ClickState& state, int frames)
{
    // A click scheduled beyond this block leaves a negative position: it
    // starts that much later in the next blocks.
    state.playPos += static_cast<int64_t>(frames) - state.offset;
    state.offset = 0;
}

bool renderClickBlock(float* out, int frames, const ClickSound& accentSound,
                      const ClickSound& clickSound, const ClickState& state)
{
    const bool useAccent = state.accent && accentSound.samples != nullptr;
    bool sounded = false;
    for (int i = 0; i < frames; ++i) {
        float value = 0.0f;
        if (i >= state.offset) {
            const int64_t n = i - state.offset + state.playPos;
            if (n >= 0) {
                if (useAccent && n < accentSound.length) {
                    value = accentSound.samples[n] * accentSound.gain;
                    sounded = true;
                } else if (clickSound.samples != nullptr && n < clickSound.length) {
                    value = clickSound.samples[n] * clickSound.gain;
                    sounded = true;
                }
            }
        }
        out[i] = value;
    }
    return sounded;
}
