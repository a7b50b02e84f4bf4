#include "platform/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A game pad laid out like the drum kits: 13 buttons as a usage range, a hat
// switch, four axes, then fourteen pressure values on the vendor page, one of
// them the two-byte usage 0x21F and twelve of them a second usage range.
const Bytes gamePadDescriptor = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x05,        // Usage (Game Pad)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x0D,        //   Report Count (13)
    0x05, 0x09,        //   Usage Page (Button)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x0D,        //   Usage Maximum (13)
    0x81, 0x02,        //   Input (Data, Variable)
    0x95, 0x03,        //   Report Count (3)
    0x81, 0x01,        //   Input (Constant): padding
    0x05, 0x01,        //   Usage Page (Generic Desktop)
    0x25, 0x07,        //   Logical Maximum (7)
    0x75, 0x04,        //   Report Size (4)
    0x95, 0x01,        //   Report Count (1)
    0x09, 0x39,        //   Usage (Hat Switch)
    0x81, 0x42,        //   Input (Data, Variable, Null State)
    0x81, 0x01,        //   Input (Constant): padding
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x04,        //   Report Count (4)
    0x09, 0x30,        //   Usage (X)
    0x09, 0x31,        //   Usage (Y)
    0x09, 0x32,        //   Usage (Z)
    0x09, 0x35,        //   Usage (Rz)
    0x81, 0x02,        //   Input (Data, Variable)
    0x06, 0x00, 0xFF,  //   Usage Page (Vendor 0xFF00)
    0x09, 0x20,        //   Usage (0x20)
    0x0A, 0x1F, 0x02,  //   Usage (0x21F)
    0x19, 0x22,        //   Usage Minimum (0x22)
    0x29, 0x2D,        //   Usage Maximum (0x2D)
    0x95, 0x0E,        //   Report Count (14)
    0x81, 0x02,        //   Input (Data, Variable)
    0x0A, 0x21, 0x26,  //   Usage (0x2621)
    0x95, 0x08,        //   Report Count (8)
    0xB1, 0x02,        //   Feature (Data, Variable): not an input
    0xC0,              // End Collection
};

const HidElement* find(const HidReportDescriptor& d, uint16_t page, uint16_t usage)
{
    const HidElement* found = nullptr;
    for (const HidElement& e : d.inputElements()) {
        if (e.usagePage == page && e.usage == usage)
            found = &e;
    }
    return found;
}

TEST(HidReportDescriptor, GamePadUsagesLandAtTheirBits)
{
    const HidReportDescriptor d = HidReportDescriptor::parse(gamePadDescriptor);
    EXPECT_TRUE(d.complete());
    EXPECT_FALSE(d.usesReportIds());
    // 13 buttons, the hat, 4 axes, 14 vendor values; no padding, no feature.
    ASSERT_EQ(d.inputElements().size(), 13u + 1u + 4u + 14u);

    struct Case {
        uint16_t page, usage;
        uint32_t bitOffset;
        uint8_t bitSize;
    };
    const Case cases[] = {
        {0x09, 1, 0, 1},       {0x09, 9, 8, 1},        {0x09, 13, 12, 1},
        {0x01, 0x39, 16, 4},   {0x01, 0x30, 24, 8},    {0x01, 0x35, 48, 8},
        {0xFF00, 0x20, 56, 8}, {0xFF00, 0x21F, 64, 8}, {0xFF00, 0x22, 72, 8},
        {0xFF00, 0x24, 88, 8}, {0xFF00, 0x29, 128, 8}, {0xFF00, 0x2D, 160, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.page << ":" << c.usage);
        const HidElement* e = find(d, c.page, c.usage);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->bitOffset, c.bitOffset);
        EXPECT_EQ(e->bitSize, c.bitSize);
        EXPECT_EQ(e->reportId, 0);
        EXPECT_FALSE(e->isSigned);
    }
    EXPECT_EQ(find(d, 0xFF00, 0x21), nullptr);
    EXPECT_EQ(find(d, 0xFF00, 0x2621), nullptr);
}

TEST(HidReportDescriptor, ElementValuesComeFromTheReportBits)
{
    const HidReportDescriptor d = HidReportDescriptor::parse(gamePadDescriptor);
    Bytes report(21, 0);
    report[0] = 0x05;        // buttons 1 and 3
    report[1] = 0x10;        // button 13
    report[2] = 0x06;        // hat 6
    report[3] = 0x80;        // X
    report[11] = 0xFF;       // vendor 0x24
    report[16] = 0x7B;       // vendor 0x29

    struct Case {
        uint16_t page, usage;
        int32_t value;
    };
    const Case cases[] = {
        {0x09, 1, 1},   {0x09, 2, 0},         {0x09, 3, 1},          {0x09, 13, 1},
        {0x01, 0x39, 6}, {0x01, 0x30, 0x80},  {0xFF00, 0x24, 0xFF},  {0xFF00, 0x29, 0x7B},
        {0xFF00, 0x2D, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.page << ":" << c.usage);
        int32_t value = -1;
        ASSERT_TRUE(ReadHidElement(*find(d, c.page, c.usage), d.usesReportIds(), report, value));
        EXPECT_EQ(value, c.value);
    }

    // A report cut short cannot hold the last values.
    int32_t value = -1;
    const std::span<const uint8_t> shortReport(report.data(), 10);
    EXPECT_FALSE(ReadHidElement(*find(d, 0xFF00, 0x24), false, shortReport, value));
    EXPECT_TRUE(ReadHidElement(*find(d, 0x09, 1), false, shortReport, value));
}

TEST(HidReportDescriptor, ReportIdsNumberEachReportsBits)
{
    const Bytes descriptor = {
        0x05, 0x09, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
        0x85, 0x01,              // Report ID (1)
        0x19, 0x01, 0x29, 0x08,  // Buttons 1 to 8
        0x95, 0x08, 0x81, 0x02,
        0x85, 0x02,              // Report ID (2)
        0x06, 0x00, 0xFF,        // Vendor page
        0x09, 0x24, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
    };
    const HidReportDescriptor d = HidReportDescriptor::parse(descriptor);
    ASSERT_TRUE(d.usesReportIds());
    const HidElement* button2 = find(d, 0x09, 2);
    const HidElement* pad = find(d, 0xFF00, 0x24);
    ASSERT_NE(button2, nullptr);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(button2->reportId, 1);
    EXPECT_EQ(button2->bitOffset, 1u);
    // Each report id counts its bits from its own start.
    EXPECT_EQ(pad->reportId, 2);
    EXPECT_EQ(pad->bitOffset, 0u);

    int32_t value = -1;
    const Bytes report1 = {0x01, 0x02};
    const Bytes report2 = {0x02, 0x99};
    EXPECT_TRUE(ReadHidElement(*button2, true, report1, value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(ReadHidElement(*button2, true, report2, value));
    EXPECT_TRUE(ReadHidElement(*pad, true, report2, value));
    EXPECT_EQ(value, 0x99);
    EXPECT_FALSE(ReadHidElement(*pad, true, Bytes{}, value));
}

TEST(HidReportDescriptor, UsagePagesFollowTheItemRules)
{
    const Bytes descriptor = {
        0x75, 0x08, 0x95, 0x03,
        0x09, 0x30,              // Usage (0x30) before any page ...
        0x0B, 0x21, 0x00, 0x00, 0xFF,  // Usage (0xFF00:0x21), four bytes
        0x05, 0x01,              // ... takes the page in force at the Input
        0x81, 0x02,
        0x95, 0x03,
        0x06, 0x00, 0xFF, 0x09, 0x25,  // one usage for three fields: it repeats
        0x81, 0x02,
    };
    const HidReportDescriptor d = HidReportDescriptor::parse(descriptor);
    ASSERT_EQ(d.inputElements().size(), 6u);
    const auto& e = d.inputElements();
    EXPECT_EQ(e[0].usagePage, 0x01);
    EXPECT_EQ(e[0].usage, 0x30);
    EXPECT_EQ(e[1].usagePage, 0xFF00);
    EXPECT_EQ(e[1].usage, 0x21);
    // The last usage fills the remaining fields.
    EXPECT_EQ(e[2].usagePage, 0xFF00);
    EXPECT_EQ(e[2].usage, 0x21);
    for (size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(e[i].usagePage, 0xFF00);
        EXPECT_EQ(e[i].usage, 0x25);
        EXPECT_EQ(e[i].bitOffset, 24u + 8u * (i - 3));
    }
}

TEST(HidReportDescriptor, PushPopSignedValuesAndArrays)
{
    const Bytes descriptor = {
        0x05, 0x01, 0x75, 0x08, 0x95, 0x01,
        0xA4,                    // Push
        0x15, 0x81,              // Logical Minimum (-127)
        0x09, 0x30, 0x81, 0x02,  // X, signed
        0xB4,                    // Pop: unsigned again
        0x09, 0x31, 0x81, 0x02,  // Y
        0x05, 0x09, 0x19, 0x01, 0x29, 0x04, 0x95, 0x02,
        0x81, 0x00,              // Input (Array): holds indices, not values
        0x05, 0x01, 0x95, 0x01, 0x09, 0x32, 0x81, 0x02,  // Z after the array's two bytes
    };
    const HidReportDescriptor d = HidReportDescriptor::parse(descriptor);
    EXPECT_TRUE(d.complete());
    ASSERT_EQ(d.inputElements().size(), 3u);
    EXPECT_EQ(find(d, 0x09, 1), nullptr);
    const HidElement* x = find(d, 0x01, 0x30);
    const HidElement* y = find(d, 0x01, 0x31);
    const HidElement* z = find(d, 0x01, 0x32);
    ASSERT_TRUE(x && y && z);
    EXPECT_TRUE(x->isSigned);
    EXPECT_FALSE(y->isSigned);
    EXPECT_EQ(z->bitOffset, 32u);

    const Bytes report = {0xFE, 0xFE, 0x00, 0x00, 0x05};
    int32_t value = 0;
    ASSERT_TRUE(ReadHidElement(*x, false, report, value));
    EXPECT_EQ(value, -2);
    ASSERT_TRUE(ReadHidElement(*y, false, report, value));
    EXPECT_EQ(value, 0xFE);
    ASSERT_TRUE(ReadHidElement(*z, false, report, value));
    EXPECT_EQ(value, 5);
}

TEST(HidReportDescriptor, MalformedInputStopsTheParseAndKeepsWhatCameBefore)
{
    const Bytes good = {0x05, 0x01, 0x75, 0x08, 0x95, 0x01, 0x09, 0x30, 0x81, 0x02};
    struct Case {
        const char* name;
        Bytes tail;
    };
    const Case cases[] = {
        {"item data past the end", {0x26, 0xFF}},
        {"long item past the end", {0xFE, 0x10, 0x00, 0x01}},
        {"pop with nothing pushed", {0xB4}},
        {"report id zero", {0x85, 0x00}},
        {"report larger than hidraw allows", {0x75, 0x20, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x09, 0x31, 0x81, 0x02}},
        {"reserved main item", {0xD0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        const HidReportDescriptor d = HidReportDescriptor::parse(bytes);
        EXPECT_FALSE(d.complete());
        ASSERT_EQ(d.inputElements().size(), 1u);
        EXPECT_EQ(d.inputElements()[0].usage, 0x30);
    }
    EXPECT_TRUE(HidReportDescriptor::parse(Bytes{}).complete());
    EXPECT_TRUE(HidReportDescriptor::parse(Bytes{}).inputElements().empty());
}

} // namespace
