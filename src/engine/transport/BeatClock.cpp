#include "engine/transport/BeatClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kSecondsPerMinute = 60.0;

// Truncates toward zero after limiting the value to what an int64_t holds,
// so a far-off grid position can never make the conversion undefined.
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

namespace {

// A first beat: the grid position lies on the start of a bar, compared in
// single precision as the grid and the bar are kept.
bool startsABar(float position, float barLength)
{
    const double bars = std::nearbyint(static_cast<double>(position) / barLength) - 1.0;
    const float barStart = barLength + static_cast<float>(bars) * barLength;
    return barStart == position;
}

}

bool scheduleClicks(ClickState& state, double& barStartPos, const BeatGrid& grid, BlockClicks& clicks)
{
    clicks.count = 0;
    // A plug-in can corrupt the time record it reads; such a grid has no
    // click to place, and the beat line starts again once it has.
    if (!(grid.tempo > 0.0) || !(grid.interval > 0.0f) || !(grid.barLength > 0.0f) ||
        !std::isfinite(grid.ppqPos) || !std::isfinite(grid.tempo) || !(grid.sampleRate > 0.0) ||
        !std::isfinite(grid.sampleRate)) {
        state.nextBlockPpq = std::numeric_limits<double>::quiet_NaN();
        state.coveredUntil = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    if (grid.frames <= 0)
        return false;
    const double framesPerPpq = kSecondsPerMinute * grid.sampleRate / grid.tempo;
    const bool known = std::isfinite(state.nextBlockPpq) && std::isfinite(state.coveredUntil);
    const double start = known ? state.nextBlockPpq : grid.ppqPos;
    // Grid points from `from` up to `until` are this block's: the nearest
    // frame of each is one of its frames.
    const double from = known ? state.coveredUntil : start - 0.5 / framesPerPpq;
    const double until = start + (grid.frames - 0.5) / framesPerPpq;
    state.nextBlockPpq = start + ppqForFrames(grid.frames, grid.tempo, grid.sampleRate);
    state.coveredUntil = until;

    auto positionOf = [&](int64_t index) { return grid.interval * static_cast<float>(index); };
    auto frameOf = [&](float position) {
        const double frame = std::floor((position - start) * framesPerPpq + 0.5);
        return static_cast<int>(std::clamp(frame, 0.0, static_cast<double>(grid.frames - 1)));
    };
    auto place = [&](float position, bool silent) {
        const bool accent = startsABar(position, grid.barLength);
        if (accent) {
            state.lastAccentPpq = position;
            barStartPos = position;
        }
        state.lastClickPpq = position;
        clicks.starts[clicks.count++] = ClickStart{position, silent ? 0 : frameOf(position), accent, silent};
    };

    if (state.lastClickPpq == 0.0) {
        // The grid is found once the transport has passed the first grid
        // point: the point nearest the block, silently. Finding it stops
        // the click still sounding from before.
        if (!(until > grid.interval))
            return false;
        place(positionOf(truncateToInt64(start / grid.interval + 0.5)), true);
    }
    // The points after the last click, from where the last block's share
    // ended. Float positions of neighbouring indexes may be equal far out
    // on the grid: those are one point.
    int64_t k = firstGridIndexAfter(std::max(state.lastClickPpq, std::nextafter(from, -HUGE_VAL)),
                                    grid.interval);
    for (int tries = 0; tries < 2 * kMaxClickStarts && clicks.count < kMaxClickStarts; ++tries, ++k) {
        const float position = positionOf(k);
        if (!(position < until))
            break;
        if (position > state.lastClickPpq)
            place(position, false);
    }
    return clicks.count > 0;
}

void advanceClick(ClickState& state, int frames, const BlockClicks& clicks)
{
    if (clicks.count > 0) {
        const ClickStart& last = clicks.starts[clicks.count - 1];
        state.accent = last.accent;
        state.playPos = last.silent ? kSilentClickPos : frames - last.frame;
    } else if (state.playPos < kSilentClickPos) {
        state.playPos += frames;
    }
}

namespace {

// Frames [0, count) of `out` from one click read from `pos` on.
bool renderClick(float* out, int count, int64_t pos, bool accent, const ClickSound& accentSound,
                 const ClickSound& clickSound)
{
    const bool useAccent = accent && accentSound.samples != nullptr;
    bool sounded = false;
    for (int i = 0; i < count; ++i) {
        const int64_t n = pos + i;
        float value = 0.0f;
        if (useAccent && n < accentSound.length) {
            value = accentSound.samples[n] * accentSound.gain;
            sounded = true;
        } else if (clickSound.samples != nullptr && n < clickSound.length) {
            value = clickSound.samples[n] * clickSound.gain;
            sounded = true;
        }
        out[i] = value;
    }
    return sounded;
}

}

bool renderClickBlock(float* out, int frames, const ClickSound& accentSound, const ClickSound& clickSound,
                      const ClickState& state, const BlockClicks& clicks)
{
    bool sounded = false;
    int from = 0;
    int64_t pos = state.playPos;
    bool accent = state.accent;
    for (int c = 0; c <= clicks.count; ++c) {
        const int to = c < clicks.count ? std::clamp(clicks.starts[c].frame, from, frames) : frames;
        if (pos >= 0)
            sounded = renderClick(out + from, to - from, pos, accent, accentSound, clickSound) || sounded;
        else
            std::fill(out + from, out + to, 0.0f);
        if (c < clicks.count) {
            pos = clicks.starts[c].silent ? kSilentClickPos : 0;
            accent = clicks.starts[c].accent;
            from = to;
        }
    }
    return sounded;
}
