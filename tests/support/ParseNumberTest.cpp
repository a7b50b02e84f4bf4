#include "support/config/ConfigFileReader.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseNumberTest, ReadsTheNumberAtTheStartOfTheText) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"-1.5e2", -150.0}, {".5", 0.5},      {"+1", 0.0},        {"12abc", 12.0}, {"", 0.0},
        {"120", 120.0},     {"0.001", 0.001}, {"2.5E-1", 0.25},   {"-7", -7.0},    {"abc", 0.0},
        {"1e", 1.0},        {"3.", 3.0},      {"44100.0", 44100}, {"-.25", -0.25}, {"1.5 2", 1.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ConfigFileReader::ParseNumber(c.text), c.expected, 1e-9) << c.text;
    EXPECT_EQ(ConfigFileReader::ParseNumber(nullptr), 0.0);
}

}  // namespace
