// The drummers' solos in one word: a block reading it while the GUI solos
// and unsolos a drummer always finds someone to hear.
#include "engine/mix/SlotSolos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(SlotSolos, EveryReadingWhileADrummerIsSoloedAndUnsoloedHearsSomeone)
{
    SlotSolos solos;
    std::atomic<bool> done{false};
    std::atomic<long> readings{0};
    std::atomic<long> nobody{0};
    std::thread render([&] {
        while (!done.load()) {
            const SlotSolos::View view = solos.load();
            if (!view.heard(0) && !view.heard(1))
                ++nobody;
            ++readings;
        }
    });
    // Until both sides have run a while: the reading thread can start late
    // on a busy machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (long k = 0; (k < 200000 || readings.load() < 100000) && std::chrono::steady_clock::now() < end; ++k) {
        solos.solo(0, true);
        solos.unsolo(0, true);
    }
    done = true;
    render.join();
    EXPECT_GT(readings.load(), 0);
    EXPECT_EQ(nobody.load(), 0);
    EXPECT_EQ(solos.load().count(), 0);
}
