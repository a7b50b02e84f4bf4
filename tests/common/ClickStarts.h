// Where metronome clicks start in a recording of a drummer's constant level
// with the clicks laid over it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace clickgrid {

// Frames in [from, to) at which `samples` leave `value` after having held it
// (within `tolerance`) for at least `quiet` frames.
inline std::vector<size_t> clickStarts(const float* samples, size_t from, size_t to, double value, size_t quiet,
                                       double tolerance)
{
    std::vector<size_t> starts;
    size_t held = 0;
    for (size_t i = from; i < to; ++i) {
        if (std::fabs(samples[i] - value) <= tolerance) {
            ++held;
        } else {
            if (held >= quiet)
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

}  // namespace clickgrid
