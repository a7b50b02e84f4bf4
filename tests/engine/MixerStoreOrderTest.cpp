// Mixer changes that take two stores (an output channel's solo flag and
// its solo count, the two halves of a stereo mute), with a block rendered
// right between them through the setters' seam: that block must mix a state
// the user set, before or after the change, never a third one, and it never
// waits for the setter. (A drummer's solo is one store: flag and count
// share a word.)
#include "engine/RenderRig.h"
#include "engine/mix/MixerStoreSeam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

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
    // A block after the set-up: the mix has taken it.
    rig.render(kFrames);
}

}  // namespace

// A solo, set and taken back, of one output of a drummer's per-channel
// mixer.
TEST(MixerStoreOrder, ABlockBetweenTheStoresOfASoloHearsBeforeOrAfter) {
    using Pair = std::pair<float, float>;
    const struct {
        const char* name;
        void (*setUp)(Rig&);
        void (*solo)(Rig&, bool);
        Pair all;     // heard with no solo
        Pair soloed;  // heard with the solo
    } cases[] = {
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

// The audio thread renders a block while the GUI thread is between the two
// stores of a stereo mute: the block goes on without waiting for the setter
// and hears the channels as before the mute; the next block hears it whole.
// With a change made before that no block has taken yet, the block between
// the stores tries the store the setter holds: it renders with the settings
// it had, and the next block takes the change and the mute.
TEST(MixerStoreOrder, NoBlockHearsHalfAStereoMute) {
    using Pair = std::pair<float, float>;
    const struct {
        const char* name;
        float pendingGain;  // output 0's gain, set before each mute and unmute; 0: none
        Pair unmuted;       // heard once the unmute is taken
    } cases[] = {
        {"the mute alone", 0.0f, {0.25f, 0.5f}},
        {"after a gain no block has taken", 2.0f, {0.5f, 0.5f}},
    };
    const Pair before{0.25f, 0.5f};
    const Pair none{0.0f, 0.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        twoChannelsLeftAndRight(rig);
        Pair between{-1.0f, -1.0f};
        bool doneInThePause = false;
        // Outside the pause: a block that waits for the setter ends once the
        // setter is done, after the pause.
        std::future<Pair> block;
        BetweenStores seam([&] {
            block = std::async(std::launch::async, [&] { return renderPair0(rig); });
            doneInThePause = block.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            if (doneInThePause)
                between = block.get();
        });
        for (const bool mute : {true, false}) {
            SCOPED_TRACE(mute);
            if (c.pendingGain != 0.0f)
                rig.host.setChannelVolume(0, 0, false, c.pendingGain);
            doneInThePause = false;
            between = {-1.0f, -1.0f};
            rig.host.setChannelMute(0, 0, mute, true);
            if (!doneInThePause && block.valid())
                block.wait();
            ASSERT_TRUE(doneInThePause) << "the block waited for the setter";
            EXPECT_EQ(between, mute ? before : none) << "a block heard the mute half stored, or a change before it";
            EXPECT_EQ(renderPair0(rig), mute ? none : c.unmuted);
        }
    }
}
