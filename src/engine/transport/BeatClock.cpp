#include "engine/transport/BeatClock.h"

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

bool scheduleClick(ClickState& state, double& barStartPos, const BeatGrid& grid)
{
    if (!(grid.tempo > 0.0) || !(grid.interval > 0.0f) || !(grid.barLength > 0.0f))
        return false;
    // End of the next block: a click whose grid point falls before it starts now.
    const double end = grid.ppqPos + ppqForFrames(grid.frames, grid.tempo, grid.sampleRate);
    if (!(end > state.lastClickPpq + grid.interval))
        return false;

    // The first click after the metronome starts (lastClickPpq 0) only finds the grid.
    state.playPos = state.lastClickPpq == 0.0 ? kSilentClickPos : 0;

    // Nearest grid point, kept in single precision as the bar test compares it so.
    const int64_t k = truncateToInt64(grid.ppqPos / grid.interval + 0.5);
    const float clickPos = grid.interval * static_cast<float>(k);
    state.lastClickPpq = clickPos;

    const double frameDistance = (clickPos - grid.ppqPos) * (kSecondsPerMinute / grid.tempo)
                                 * grid.sampleRate;
    state.offset = truncateToInt(frameDistance + (clickPos - grid.ppqPos >= 0.0 ? 0.5 : -0.5));
    if (state.offset < 0)
        state.playPos = kSilentClickPos;   // its moment has passed

    const double bars = std::trunc(grid.ppqPos / grid.barLength);
    const float nextBarStart = grid.barLength + static_cast<float>(bars) * grid.barLength;
    if (nextBarStart == clickPos) {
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
            // The length test uses j, which runs ahead of the read index n by
            // the offset in the block in which the click starts.
            const int64_t j = i + state.playPos;
            const int64_t n = i - state.offset + state.playPos;
            if (n >= 0) {
                if (useAccent && j < accentSound.length) {
                    value = accentSound.samples[n] * accentSound.gain;
                    sounded = true;
                } else if (clickSound.samples != nullptr && j < clickSound.length) {
                    value = clickSound.samples[n] * clickSound.gain;
                    sounded = true;
                }
            }
        }
        out[i] = value;
    }
    return sounded;
}
