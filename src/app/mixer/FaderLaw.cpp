/*
 * Converts between knob rows, dB and linear gain for every strip. Rows map linearly from +12 dB at
 * range.top downward. The bottom row itself reports off instead of the -36 dB the line would give.
 */
#include "app/mixer/FaderLaw.h"

#include <cmath>
#include <cstdio>

float faderDbOfRow(const FaderRange& range, int row) {
    if (row == range.bottom)
        return kFaderOffDb;
    // Differences in single precision, product and quotient in double: the
    // strips' read-outs and saved gains depend on this rounding.
    float fromTop = static_cast<float>(row - range.top);
    float span = static_cast<float>(range.bottom - range.top);
    // With the channel range (top 33, bottom 137), row 59 gives 12 - 48*26/104 = 0 dB, and row 33
    // gives +12.
    return static_cast<float>(12.0 - 48.0 * static_cast<double>(fromTop) / static_cast<double>(span));
}

float faderGainOfDb(float db) {
    if (db <= kFaderOffDb)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

bool faderRowOfGain(const FaderRange& range, double gain, int& row, float& db) {
    if (!std::isfinite(gain))
        return false;
    if (gain < kFaderBottomGain) {
        row = range.bottom;
        return true;
    }
    if (gain > kFaderTopGain) {
        row = range.top;
        db = 12.0f;
        return true;
    }
    db = static_cast<float>(20.0 * std::log10(gain));
    float product = static_cast<float>(range.top - range.bottom) * (12.0f - db);
    // Inverts the row law and rounds to the nearest row. Gain 1 gives dB 0 and product -104*12 =
    // -1248; then -1248/-48 + 33 + 0.5 = 59.5, so row 59.
    row = static_cast<int>(static_cast<double>(product) / -48.0 + range.top + 0.5);
    return true;
}

std::string faderReadout(float db) {
    // Written as a negated test so that a NaN dB also reads off.
    if (!(db >= -99.0f))
        return "off";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(db));
    return text;
}
