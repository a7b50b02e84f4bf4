#include "platform/HidInputState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Report 1: buttons 1 to 8; report 2: vendor usage 0x24 as a byte.
const Bytes twoReports = {
    0x05, 0x09, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x85, 0x01,
    0x19, 0x01, 0x29, 0x08, 0x95, 0x08, 0x81, 0x02,
    0x85, 0x02, 0x06, 0x00, 0xFF, 0x26, 0xFF, 0x00,
    0x09, 0x24, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
};

TEST(HidInputState, EachElementReadsTheLastReportOfItsId)
{
    HidInputState state(HidReportDescriptor::parse(twoReports));
    ASSERT_EQ(state.descriptor().inputElements().size(), 9u);
    const size_t button1 = 0, pad = 8;
    int32_t value = -1;
    // Nothing read yet: no current value.
    EXPECT_FALSE(state.value(button1, value));
    EXPECT_FALSE(state.value(pad, value));

    state.store(Bytes{0x01, 0x01});
    ASSERT_TRUE(state.value(button1, value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(state.value(pad, value));

    // A report of the other id leaves the buttons as they were.
    state.store(Bytes{0x02, 0xC8});
    ASSERT_TRUE(state.value(button1, value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(state.value(pad, value));
    EXPECT_EQ(value, 200);

    state.store(Bytes{0x01, 0x00});
    ASSERT_TRUE(state.value(button1, value));
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(state.value(pad, value));
    EXPECT_EQ(value, 200);

    // A report too short for its elements gives no values; an index past
    // the elements none either.
    state.store(Bytes{0x02});
    EXPECT_FALSE(state.value(pad, value));
    EXPECT_FALSE(state.value(9, value));
}

} // namespace
