// The checks a value read from a project file passes before it reaches the
// engine or a fader: a file is outside input, and a wild gain or tempo would
// reach the speakers.
#pragma once

#include "app/project/ProjectReader.h"

#include <algorithm>

// A fader gain: above the fader's top it is held there; below its bottom the
// fader is off, as the fader itself does.
inline float CheckedFaderGain(float gain) { return std::min(gain, kTopFaderGain); }

// A stored fader row: above the top it is held there.
inline int CheckedFaderRow(int row, int topStoredRow) {
    return std::clamp(row, topStoredRow, kLowestStoredRow);
}

// The tempo range of the tempo box.
inline bool IsPlayableTempo(int bpm) { return bpm >= 1 && bpm <= 300; }

inline bool IsTimeSigNumerator(int n) { return n >= 1 && n <= 31; }
inline bool IsTimeSigDenominator(int d) { return d == 2 || d == 4 || d == 8 || d == 16; }
// Quarter notes between clicks.
inline bool IsClickInterval(float quarters) { return quarters > 0.0f && quarters <= 4.0f; }
inline bool IsClickVolume(float gain) { return gain >= 0.0f && gain <= kTopFaderGain; }
