#include "platform/CriticalRegion.h"
#include "platform/VstInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(VstInterface, FourCharCodePutsFirstCharacterInHighestByte) {
    EXPECT_EQ(FourCharCode("quil"), 0x7175696C);
    EXPECT_EQ(FourCharCode("temp"), 0x74656D70);
    EXPECT_EQ(kEffectMagic, 0x56737450);
}

TEST(CriticalRegion, SameThreadMayEnterTwiceAndOthersWait) {
    CriticalRegion region;
    std::atomic<bool> entered{false};
    region.enter();
    region.enter();
    std::thread other([&] {
        CriticalRegionGuard guard(region);
        entered = true;
    });
    region.leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    region.leave();
    other.join();
    EXPECT_TRUE(entered);
}
