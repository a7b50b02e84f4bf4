// The fader law shared by every mixer strip: knob rows to dB and linear gain
// and back. Rows grow downward: the top row is +12 dB, the bottom row is off,
// and the range between covers 48 dB.
#pragma once

#include <string>

struct FaderRange {
    int top;     // +12 dB
    int bottom;  // off (gain 0)
    int start;   // 0 dB
};

// dB shown for the fader turned off.
constexpr float kFaderOffDb = -100.0f;
// Linear gain of the top row (+12 dB): no gain above it reaches the engine.
constexpr double kFaderTopGain = 3.981071705534973;
// Below this gain the knob goes to the bottom row.
constexpr double kFaderBottomGain = 0.000279353;

// dB of a knob row; kFaderOffDb exactly at the bottom row. Rows outside the
// range extrapolate the law.
float faderDbOfRow(const FaderRange& range, int row);

// Linear gain of a dB value as the strips compute it (0 for kFaderOffDb).
float faderGainOfDb(float db);

// The row a linear gain places the knob at: the bottom row for tiny or
// negative gains (db untouched), the top row for gains above +12 dB (db
// +12), otherwise the nearest row (db the gain's dB), which may fall below
// the bottom row. False, with nothing changed, for a non-finite gain.
bool faderRowOfGain(const FaderRange& range, double gain, int& row, float& db);

// The read-out text: "%.1f" of db, or "off" below -99 dB.
std::string faderReadout(float db);
