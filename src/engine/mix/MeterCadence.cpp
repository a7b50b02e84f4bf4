#include "engine/mix/MeterCadence.h"

namespace {
// More than this many frames since the last report makes the next block report.
constexpr int kReportAfterFrames = 4095;
}

bool stepMeterCadence(int& framesSinceReport, int frames)
{
    if (framesSinceReport > kReportAfterFrames) {
        framesSinceReport = 0;
        return true;
    }
    framesSinceReport += frames;
    return false;
}
