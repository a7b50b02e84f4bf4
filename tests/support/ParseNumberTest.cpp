#include "support/config/ConfigFileReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

// Project files come from anywhere: whatever they hold, the result is a
// finite number. A zero mantissa is 0 whatever the exponent, and a number
// too large for a double is 0 rather than infinity.
TEST(ParseNumberTest, NeverGivesANonFiniteValue) {
    const std::string hugeMantissa(400, '9');
    struct Case {
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"0e999", 0.0},          {"-0.000e400", 0.0},     {"0e99999999999999999999", 0.0},
        {"1e400", 0.0},          {"-1e400", 0.0},         {"1e99999999999999999999", 0.0},
        {hugeMantissa, 0.0},     {hugeMantissa + "e-300", 0.0},
        {"1e-400", 0.0},         {"1.5e308", 1.5e308},    {"-2e-300", -2e-300},
    };
    for (const Case& c : cases) {
        double value = ConfigFileReader::ParseNumber(c.text.c_str());
        EXPECT_TRUE(std::isfinite(value)) << c.text;
        EXPECT_NEAR(value, c.expected, std::fabs(c.expected) * 1e-12) << c.text;
    }
}

}  // namespace

namespace {

// Readers that keep their current value for a number beyond a double learn
// of it; a written zero, however spelled, is still a number.
TEST(ParseNumberTest, FiniteFormTellsOverflowFromZero) {
    const struct {
        const char* text;
        bool finite;
        double expected;
    } cases[] = {
        {"1e400", false, 0}, {"-1e999", false, 0}, {"0e999", true, 0.0},
        {"0", true, 0.0},    {"0.5", true, 0.5},   {"abc", true, 0.0},
    };
    for (const auto& c : cases) {
        double value = 42.0;
        EXPECT_EQ(ConfigFileReader::ParseFiniteNumber(c.text, value), c.finite) << c.text;
        EXPECT_EQ(value, c.finite ? c.expected : 42.0) << c.text;
    }
}

}  // namespace
