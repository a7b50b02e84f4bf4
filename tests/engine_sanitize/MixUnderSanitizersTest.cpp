// Render cases that must run clean under AddressSanitizer and
// ThreadSanitizer: a click scheduled more than a block ahead, and drummers
// removed by another thread while blocks render.
#include "engine/ClickTimeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using renderrig::ClickTimeline;

TEST(MixUnderSanitizers, IntervalChangeWhileRunningClicksOnEveryPointOfTheNewGrid)
{
    ClickTimeline t(300, 300);
    t.rig.host.setPpqPos(10.3);
    t.rig.host.setMetronomeOn(true);
    t.run(ClickTimeline::frameOf(11.5, 10.3));
    // From interval 1 to 4 while running: the new grid's points after the
    // last click (11) are 12 and 16, both bar starts.
    t.rig.host.setClickInterval(4.0f);
    t.run(ClickTimeline::frameOf(16.5, 10.3) - static_cast<long>(t.left.size()));

    std::vector<float> expected(t.left.size(), 0.0f);
    const long at11 = ClickTimeline::frameOf(11.0, 10.3);
    const long at12 = ClickTimeline::frameOf(12.0, 10.3);
    const long at16 = ClickTimeline::frameOf(16.0, 10.3);
    for (int n = 0; n < 300; ++n) {
        expected[at11 + n] = 1.0f + static_cast<float>(n);
        expected[at12 + n] = -1.0f - static_cast<float>(n);
        expected[at16 + n] = -1.0f - static_cast<float>(n);
    }
    for (size_t f = 0; f < expected.size(); ++f)
        ASSERT_EQ(t.left[f], expected[f]) << "frame " << f << " (click on 16 due at " << at16 << ")";
    EXPECT_EQ(t.rig.host.lastClickPpq.load(), 16.0);
}

TEST(MixUnderSanitizers, DrummerRemovedWhileBlocksRenderIsNeverUsedAfterItIsFreed)
{
    renderrig::Rig rig;
    rig.enablePairs({0, 1, 2, 3, 4, 5, 6, 7});
    rig.addDrummer("TestDrummer2.vst", 0);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            rig.render(64);
            blocks.fetch_add(1);
        }
    });

    for (int round = 0; round < 40; ++round) {
        testplugins::TestPlugin drummer("TestDrummer16.vst", &HostCallback);
        ASSERT_TRUE(drummer.ok()) << drummer.error();
        drummer.control()->signal.store(testdrummer::kSignalRamp);
        ASSERT_TRUE(rig.host.setEffect(drummer.effect(), 5));
        if (round % 2 == 1)
            rig.host.enableChannelMixer(5);
        const int seen = blocks.load();
        while (blocks.load() < seen + 3)
            std::this_thread::yield();
        // The window's order: out of the engine first, then the plug-in closes.
        rig.host.removeEffect(5);
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 40 * 3);
}
