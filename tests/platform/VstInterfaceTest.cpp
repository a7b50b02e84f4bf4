/*
 * Checks that FourCharCode puts its first character in the highest byte, and pins the value of
 * kEffectMagic.
 */
#include "platform/VstInterface.h"

#include <gtest/gtest.h>

TEST(VstInterface, FourCharCodePutsFirstCharacterInHighestByte) {
    EXPECT_EQ(FourCharCode("quil"), 0x7175696C);
    EXPECT_EQ(FourCharCode("temp"), 0x74656D70);
    EXPECT_EQ(kEffectMagic, 0x56737450);
}
