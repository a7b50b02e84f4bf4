/*
 * Checks how PS3Thread::findElementCookies turns a parsed HID report descriptor into a fixed
 * table. Each entry holds one plus the index of the input element with that entry's usage page and
 * usage, or 0 when nothing matched. The tests use the fake kit's descriptor, a hand-built one with
 * unmatched and repeated usages, and an empty one.
 */
#include "engine/drumkit/PS3Thread.h"

#include "FakeDrumKit.h"

#include <gtest/gtest.h>

namespace {

// The usage that each element table entry stands for.
struct Usage {
    uint16_t page, usage;
};

// Entry 0 is usage 0x30 on page 0x01, entries 1 to 13 are buttons of the same number, and from 16
// on the vendor usage is entry + 0x12, so entry 18 gives 0x24.
Usage usageOf(size_t entry)
{
    if (entry == 0)
        return {0x01, 0x30};
    if (entry <= 13)
        return {0x09, static_cast<uint16_t>(entry)};
    if (entry == 14)
        return {0xFF00, 0x20};
    if (entry == 15)
        return {0xFF00, 0x21F};
    return {0xFF00, static_cast<uint16_t>(entry + 0x12)};
}

TEST(PS3ElementTable, KitDescriptorFillsEveryEntryButTheLast)
{
    const HidReportDescriptor d = HidReportDescriptor::parse(fakekit::kitDescriptor);
    const PS3ElementTable table = PS3Thread::findElementCookies(d);
    for (size_t i = 0; i < 28; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(table[i], 0u);
        // Cookies are one-based, so subtracting 1 gives the index into inputElements.
        const HidElement& e = d.inputElements()[table[i] - 1];
        EXPECT_EQ(e.usagePage, usageOf(i).page);
        EXPECT_EQ(e.usage, usageOf(i).usage);
    }
    EXPECT_EQ(table[28], 0u);
}

TEST(PS3ElementTable, OtherUsagesAreIgnoredAndLaterDuplicatesWin)
{
    const fakekit::Bytes descriptor = {
        0x75, 0x08, 0x95, 0x01,
        0x06, 0x00, 0xFF,
        0x09, 0x21, 0x81, 0x02,  // 0x21 is not 0x21F
        0x09, 0x2E, 0x81, 0x02,  // past the pads
        0x09, 0x24, 0x81, 0x02,  // first 0x24 ...
        0x09, 0x24, 0x81, 0x02,  // ... overwritten by the second
        0x05, 0x09, 0x09, 0x0E, 0x81, 0x02,  // button 14
        0x05, 0x01, 0x09, 0x31, 0x81, 0x02,  // Y
        0x05, 0x09, 0x09, 0x05, 0x81, 0x02,  // button 5
    };
    const PS3ElementTable table = PS3Thread::findElementCookies(HidReportDescriptor::parse(descriptor));
    PS3ElementTable expected{};
    expected[18] = 4;  // the second 0x24 is input element 3
    // Button 5 is the seventh input element, so its cookie is 7; button 14 and usage 0x2E match no
    // entry and stay out.
    expected[5] = 7;
    EXPECT_EQ(table, expected);
    // An empty descriptor leaves every entry at 0.
    EXPECT_EQ(PS3Thread::findElementCookies(HidReportDescriptor{}), PS3ElementTable{});
}

} // namespace
