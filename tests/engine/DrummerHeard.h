// Whether test drummers are heard at a JACK server's monitor ports.
#pragma once

#include <gtest/gtest.h>

#include "JackMonitor.h"

// Expects `left` and `right` on the monitor's channels 1 and 2 (the
// device's outputs 1 and 2) in a clean stretch, once a quarter of a second
// at `rate` has gone by for the graph to settle. Fatal failures end only
// this helper: wrap it in ASSERT_NO_FATAL_FAILURE.
inline void expectHeard(const JackMonitor& monitor, int rate, float left, float right)
{
    ASSERT_TRUE(monitor.connected());
    size_t from = 0, to = 0;
    ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + rate / 4, 30.0));
    ASSERT_TRUE(monitor.waitForCleanFrames(rate / 4, 60.0, from, to));
    EXPECT_NEAR(monitor.peak(0, from, to), left, 1e-6f);
    EXPECT_NEAR(monitor.peak(1, from, to), right, 1e-6f);
}

// The test drummer writes (c + 1) / 32 on its output c: one drummer alone
// is heard at 1/32 and 2/32.
inline void expectTestDrummerHeard(const JackMonitor& monitor)
{
    expectHeard(monitor, 44100, 1.0f / 32.0f, 2.0f / 32.0f);
}
