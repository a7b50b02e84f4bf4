// The render's mark of the plug-in call it is in, as the GUI reads it.
#include "HeldDrummer.h"
#include "WaitFor.h"
#include "engine/host/PluginCallWatch.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(PluginCallWatch, NamesTheCallerOnlyWhileInsideAndOverdueOnlyPastTheLimit)
{
    PluginCallWatch watch;
    EXPECT_EQ(watch.current(), -1);
    EXPECT_EQ(watch.overdue(0ms), -1);
    for (const int slot : {0, 11, PluginCallWatch::kCompanion}) {
        const auto before = std::chrono::steady_clock::now();
        {
            const PluginCallWatch::Inside call(watch, slot);
            std::chrono::steady_clock::time_point since;
            EXPECT_EQ(watch.current(&since), slot);
            // Microseconds kept: the start is no later than now, no earlier
            // than a microsecond before the call began.
            EXPECT_GE(since, before - 1us);
            EXPECT_LE(since, std::chrono::steady_clock::now());
            EXPECT_EQ(watch.overdue(1h), -1);
            ASSERT_TRUE(waitFor([&] { return watch.overdue(1ms) == slot; }, 30.0));
        }
        EXPECT_EQ(watch.current(), -1);
        EXPECT_EQ(watch.overdue(0ms), -1);
    }
}

TEST(PluginCallWatch, TheRenderMarksADrummerHeldInItsProcessCall)
{
    HeldDrummer rig;
    ASSERT_NE(rig.control, nullptr);
    std::array<float, 2048> left{}, right{};
    std::array<float*, 16> outputs{};
    outputs[0] = left.data();
    outputs[1] = right.data();
    // One block with nobody held: no mark left behind.
    rig.engine.renderBlock(outputs.data(), nullptr, 256, 0);
    EXPECT_EQ(rig.engine.pluginCalls.current(), -1);

    rig.control->holdProcess = 1;
    std::thread render([&] { rig.engine.renderBlock(outputs.data(), nullptr, 256, 0); });
    ASSERT_TRUE(waitFor([&] { return rig.control->heldInProcess.load() == 1; }, 30.0));
    EXPECT_EQ(rig.engine.pluginCalls.current(), 0);
    EXPECT_TRUE(waitFor([&] { return rig.engine.pluginCalls.overdue(1ms) == 0; }, 30.0));
    rig.release();
    render.join();
    EXPECT_EQ(rig.engine.pluginCalls.current(), -1);
}
