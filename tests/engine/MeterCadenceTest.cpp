#include "engine/mix/MeterCadence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Block numbers (1-based) that report, over `blocks` blocks of `frames`.
std::vector<int> reportingBlocks(int frames, int blocks)
{
    std::vector<int> result;
    // The counter starts at zero and is carried from block to block, as the engine keeps it
    // between renders.
    int counter = 0;
    for (int b = 1; b <= blocks; ++b)
        if (stepMeterCadence(counter, frames))
            result.push_back(b);
    return result;
}

}

TEST(MeterCadence, ReportsOnceAfterMoreThan4095Frames)
{
    struct Case {
        int frames;
        int blocks;
        std::vector<int> reports;
    };
    // For 1000 frames: blocks 1 to 5 bring the counter to 5000, so block 6 reports and restarts it
    // at zero, then 12 and 18.
    const Case cases[] = {
        {256, 51, {17, 34, 51}},   // 16 blocks reach 4096, the 17th reports
        {2048, 10, {3, 6, 9}},
        {64, 130, {65, 130}},
        {1000, 20, {6, 12, 18}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportingBlocks(c.frames, c.blocks), c.reports) << c.frames << " frames";
}

TEST(MeterCadence, ReportingBlockDoesNotCountItsFrames)
{
    // A counter already past 4095 reports and drops to zero; only the next block's 256 frames are
    // then counted.
    int counter = 4096;
    EXPECT_TRUE(stepMeterCadence(counter, 256));
    EXPECT_EQ(counter, 0);
    EXPECT_FALSE(stepMeterCadence(counter, 256));
    EXPECT_EQ(counter, 256);
}
