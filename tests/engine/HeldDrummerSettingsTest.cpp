// What the GUI sets while the render is held inside a drummer's process
// call (a sampler loading a kit), the render holding the host lock and the
// drummer's slot lock all the while: the output-channel mixer and the
// click sounds are stored without waiting on either, Start and Stop skip
// the drummer within the bound, and the first block once it is back has
// it all.
#include "HeldDrummer.h"
#include "WaitFor.h"
#include "Watchdog.h"
#include "engine/audio/JackOutput.h"
#include "engine/host/BoundedRegion.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace {

using Pair = std::pair<float, float>;

// The GUI's bound on waits for a plug-in, short for this test.
class CallLimit {
public:
    explicit CallLimit(std::chrono::milliseconds limit) { BoundedRegionGuard::setLimit(limit); }
    ~CallLimit() { BoundedRegionGuard::setLimit(JackOutput::kCallLimit); }
};

// Pair 0 of one block.
Pair renderPair0(tandorhost& engine) {
    std::array<std::array<float, tandorhost::kMaxFrames>, tandorhost::kOutputChannels> buffers{};
    std::array<float*, tandorhost::kOutputChannels> outputs{};
    for (int c = 0; c < tandorhost::kOutputChannels; ++c) outputs[c] = buffers[c].data();
    engine.renderBlock(outputs.data(), nullptr, 256, 0);
    return {buffers[0][0], buffers[1][0]};
}

// The last event the drummer was handed, as its status byte; -1 for none.
int lastStatus(const testdrummer::TestDrummerControl& control) {
    const int lists = control.eventListCount.load(std::memory_order_acquire);
    if (lists == 0 || lists > testdrummer::kMaxEventLists) return -1;
    const auto& list = control.eventLists[lists - 1];
    return list.storedEvents == 0 ? -1 : list.events[list.storedEvents - 1].bytes[24];
}

}  // namespace

TEST(HeldDrummerSettings, SetAtOnceWhileTheRenderIsHeldAndHadByTheBlockOnceItIsBack) {
    Watchdog watchdog(170);
    CallLimit limit(std::chrono::milliseconds(200));
    // The drummer's two outputs, 1/32 and 2/32, through its output-channel
    // mixer at the centre: a quarter of both on each side of pair 0.
    constexpr float kBoth = (1.0f / 32 + 2.0f / 32) / 2;
    struct Case {
        const char* name;
        // On the GUI thread while the render is held: the drummer it skips, or -1.
        std::function<int(tandorhost&)> set;
        int skipped;
        // Once back: what the next block has of it.
        std::function<void(tandorhost&, const testdrummer::TestDrummerControl&)> check;
    };
    auto hears = [](Pair expected) {
        return [expected](tandorhost& engine, const testdrummer::TestDrummerControl&) {
            EXPECT_EQ(renderPair0(engine), expected);
        };
    };
    const Case cases[] = {
        {"output pan", [](tandorhost& e) { e.setChannelPan(0, 0, 0.0f); return -1; }, -1,
         hears({1.0f / 32 + 1.0f / 32, 1.0f / 32})},
        {"output mute", [](tandorhost& e) { e.setChannelMute(0, 0, true, true); return -1; }, -1, hears({0.0f, 0.0f})},
        {"output route", [](tandorhost& e) { e.setChannelRoute(0, 0, 1, true); return -1; }, -1, hears({0.0f, 0.0f})},
        {"output volume", [](tandorhost& e) { e.setChannelVolume(0, 0, true, 2.0f); return -1; }, -1,
         hears({2 * kBoth, 2 * kBoth})},
        {"output solo", [](tandorhost& e) { e.setChannelSolo(0, 1, true, false, false); return -1; }, -1,
         hears({1.0f / 32, 1.0f / 32})},
        {"accent click", [](tandorhost& e) { e.setAccentClick(1); return -1; }, -1,
         [](tandorhost& e, const testdrummer::TestDrummerControl&) {
             EXPECT_EQ(e.getAccentClickName(), e.getClickNameAt(1));
         }},
        {"click", [](tandorhost& e) { e.setClick(2); return -1; }, -1,
         [](tandorhost& e, const testdrummer::TestDrummerControl&) {
             EXPECT_EQ(e.getClickName(), e.getClickNameAt(2));
         }},
        {"Start to all", [](tandorhost& e) { return e.sendStart(true, 0); }, 0,
         [](tandorhost& e, const testdrummer::TestDrummerControl& control) {
             EXPECT_EQ(e.sendStart(true, 0), -1);
             EXPECT_EQ(lastStatus(control), 0xFA);
         }},
        {"Stop to it", [](tandorhost& e) { return e.sendStop(false, 0); }, 0,
         [](tandorhost& e, const testdrummer::TestDrummerControl& control) {
             EXPECT_EQ(e.sendStop(false, 0), -1);
             EXPECT_EQ(lastStatus(control), 0xFC);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldDrummer drums;
        ASSERT_NE(drums.control, nullptr) << drums.drummer.error();
        ASSERT_GE(drums.engine.getClickCount(), 3u);
        drums.engine.enableChannelMixer(0);
        ASSERT_EQ(renderPair0(drums.engine), (Pair{kBoth, kBoth}));
        const int listsBefore = drums.control->eventListCount.load();

        drums.control->holdProcess = 1;
        std::thread render([&] { renderPair0(drums.engine); });
        ASSERT_TRUE(waitFor([&] { return drums.control->heldInProcess.load() == 1; }, 30.0));
        // Off the test's thread: a setter that waits on the render would
        // hold it for as long as the drummer.
        auto set = std::async(std::launch::async, [&] { return c.set(drums.engine); });
        const bool returned = set.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the setter waited on the render";
        EXPECT_EQ(drums.control->heldInProcess.load(), 1);
        drums.release();
        render.join();
        const int skipped = set.get();
        if (!returned) continue;
        // Nothing reached the drummer while it was held; Start and Stop
        // name it as skipped.
        EXPECT_EQ(drums.control->eventListCount.load(), listsBefore);
        EXPECT_EQ(skipped, c.skipped);
        c.check(drums.engine, *drums.control);
    }
}
