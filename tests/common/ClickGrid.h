// Where metronome clicks start in a recording of a drummer's constant level
// with the clicks laid over it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <vector>

namespace clickgrid {

// Frames in [from, to) at which `samples` leave `value` after having held it
// (within `tolerance`) for at least `quiet` frames. A step to exactly 0 is a
// gap in the recording (a cycle nobody played), not a click.
inline std::vector<size_t> clickStarts(const float* samples, size_t from, size_t to, double value, size_t quiet,
                                       double tolerance)
{
    std::vector<size_t> starts;
    size_t held = 0;
    for (size_t i = from; i < to; ++i) {
        if (std::fabs(samples[i] - value) <= tolerance) {
            ++held;
        } else {
            if (held >= quiet && samples[i] != 0.0f)
                starts.push_back(i);
            held = 0;
        }
    }
    return starts;
}

// Largest distance of samples [from, to) from `value`.
inline double deviation(const float* samples, size_t from, size_t to, double value)
{
    double worst = 0;
    for (size_t i = from; i < to; ++i)
        worst = std::max(worst, std::fabs(samples[i] - value));
    return worst;
}

// The distances between consecutive click starts held against the beat.
// The first start is left out: it may be the rest of a click begun before.
// A distance on the beat (within `tolerance`) counts as such wherever it
// is; one off the beat is a fault only where `whole(from, to)` says the
// recording around both starts is whole: on a busy machine a late cycle
// leaves a gap that looks like a click, and a cycle the player missed
// moves its later clicks.
struct Grid {
    int onBeat = 0;
    std::vector<long> off;   // distances off the beat where the recording is whole
};

template <class Whole>
Grid judgeGrid(const std::vector<size_t>& starts, long beat, long tolerance, size_t quiet, const Whole& whole)
{
    Grid grid;
    for (size_t i = 2; i < starts.size(); ++i) {
        const long distance = static_cast<long>(starts[i] - starts[i - 1]);
        if (std::labs(distance - beat) <= tolerance)
            ++grid.onBeat;
        else if (whole(starts[i - 1] - quiet, starts[i] + 1))
            grid.off.push_back(distance);
    }
    return grid;
}

}  // namespace clickgrid
