// Mixer changes that take two stores (a solo flag and the solo count, the
// two halves of a stereo mute), with a block rendered right between them
// through the setters' seam: that block must mix a state the user set,
// before or after the change, never a third one.
#include "common/ThreadProbe.h"
#include "engine/RenderRig.h"
#include "engine/mix/MixerStoreSeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using renderrig::Rig;

namespace {

constexpr int kFrames = 64;

// Runs `action` whenever a setter pauses between its stores.
class BetweenStores {
public:
    explicit BetweenStores(std::function<void()> action) {
        action_ = std::move(action);
        betweenMixerStores.store(&run);
    }
    ~BetweenStores() {
        betweenMixerStores.store(nullptr);
        action_ = nullptr;
    }

private:
    static void run() {
        if (action_) action_();
    }
    static inline std::function<void()> action_;
};

// Pair 0 of one block, as (left, right).
std::pair<float, float> renderPair0(Rig& rig) {
    rig.render(kFrames);
    return {rig.buffers[0][0], rig.buffers[1][0]};
}

testdrummer::TestDrummerControl& constantDrummer(Rig& rig, const char* bundle, int slot,
                                                 std::initializer_list<float> levels) {
    auto& d = rig.addDrummer(bundle, slot);
    int c = 0;
    for (float level : levels) d.level[c++] = level;
    return d;
}

// A 16-output drummer through its per-channel mixer: output 0 (0.25) hard
// left, output 1 (0.5) hard right, the others silent.
void twoChannelsLeftAndRight(Rig& rig) {
    auto& d = rig.addDrummer("TestDrummer16.vst", 0);
    for (int c = 0; c < 16; ++c) d.level[c] = 0.0f;
    d.level[0] = 0.25f;
    d.level[1] = 0.5f;
    rig.host.enableChannelMixer(0);
    rig.host.setChannelPan(0, 0, 0.0f);
    rig.host.setChannelPan(0, 1, 1.0f);
}

}  // namespace

// A solo, set and taken back, of a drummer (flag and solo count) and of
// one output of a drummer's per-channel mixer.
TEST(MixerStoreOrder, ABlockBetweenTheStoresOfASoloHearsBeforeOrAfter) {
    using Pair = std::pair<float, float>;
    const struct {
        const char* name;
        void (*setUp)(Rig&);
        void (*solo)(Rig&, bool);
        Pair all;     // heard with no solo
        Pair soloed;  // heard with the solo
    } cases[] = {
        {"drummer",
         [](Rig& rig) {
             constantDrummer(rig, "TestDrummer2.vst", 0, {0.25f, 0.5f});
             constantDrummer(rig, "TestDrummer2.vst", 1, {0.125f, 0.0625f});
         },
         [](Rig& rig, bool on) { rig.host.setSlotSolo(0, on, false); }, {0.375f, 0.5625f}, {0.25f, 0.5f}},
        {"output channel", twoChannelsLeftAndRight,
         [](Rig& rig, bool on) { rig.host.setChannelSolo(0, 1, on, false, false); }, {0.25f, 0.5f},
         {0.0f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setUp(rig);
        Pair between{-1.0f, -1.0f};
        BetweenStores seam([&] { between = renderPair0(rig); });

        c.solo(rig, true);
        EXPECT_TRUE(between == c.all || between == c.soloed) << between.first << ", " << between.second;
        EXPECT_EQ(renderPair0(rig), c.soloed);
        // Unsolo: the one soloed goes back to everyone, never to no one.
        between = {-1.0f, -1.0f};
        c.solo(rig, false);
        EXPECT_TRUE(between == c.all || between == c.soloed) << between.first << ", " << between.second;
        EXPECT_EQ(renderPair0(rig), c.all);
    }
}

TEST(MixerStoreOrder, NoBlockHearsHalfAStereoMute) {
    Rig rig;
    twoChannelsLeftAndRight(rig);
    // The audio thread renders a block while the GUI thread is between the
    // two stores: it must wait for both. The pause lasts until the block is
    // done or its thread sleeps inside it, held off by the setter.
    std::future<std::pair<float, float>> block;
    bool doneInThePause = false;
    bool heldInThePause = false;
    BetweenStores seam([&] {
        std::atomic<pid_t> renderThread{0};
        block = std::async(std::launch::async, [&] {
            renderThread = currentThreadId();
            return renderPair0(rig);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            doneInThePause = block.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
            heldInThePause = renderThread.load() != 0 && threadState(renderThread.load()) == 'S';
            if (doneInThePause || heldInThePause)
                break;
        }
    });
    for (const bool mute : {true, false}) {
        SCOPED_TRACE(mute);
        doneInThePause = heldInThePause = false;
        rig.host.setChannelMute(0, 0, mute, true);
        const std::pair<float, float> heard = block.get();
        EXPECT_FALSE(doneInThePause) << "a block was rendered while the mute was half stored";
        EXPECT_TRUE(doneInThePause || heldInThePause) << "the block never ran while the mute was half stored";
        EXPECT_EQ(heard, mute ? std::make_pair(0.0f, 0.0f) : std::make_pair(0.25f, 0.5f));
    }
}
