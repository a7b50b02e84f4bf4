// Whether a test drummer is heard at a JACK server's monitor ports.
#pragma once

#include <gtest/gtest.h>

#include "JackMonitor.h"

// The test drummer writes (c + 1) / 32 on its output c: expects 1/32 and
// 2/32 on the monitor's channels 1 and 2 (the device's outputs 1 and 2) in a
// clean stretch, once a quarter of a second has gone by for the graph to
// settle. Fatal failures end only this helper: wrap it in
// ASSERT_NO_FATAL_FAILURE.
inline void expectTestDrummerHeard(const JackMonitor& monitor)
{
    ASSERT_TRUE(monitor.connected());
    size_t from = 0, to = 0;
    ASSERT_TRUE(monitor.waitForFrames(monitor.frames() + 44100 / 4, 30.0));
    ASSERT_TRUE(monitor.waitForCleanFrames(44100 / 4, 60.0, from, to));
    EXPECT_EQ(monitor.peak(0, from, to), 1.0f / 32.0f);
    EXPECT_EQ(monitor.peak(1, from, to), 2.0f / 32.0f);
}
