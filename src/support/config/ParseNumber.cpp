#include "support/config/ConfigFileReader.h"

#include <cmath>
#include <cstdlib>

namespace {

// The number as written; infinite or NaN when it lies beyond a double.
double ParseRawNumber(const char* text) {
    if (text == nullptr)
        return 0.0;
    double sign = 1.0;
    if (*text == '-') {
        sign = -1.0;
        ++text;
    }
    double value = 0.0;
    while (*text >= '0' && *text <= '9')
        value = value * 10.0 + (*text++ - '0');
    if (*text == '.') {
        ++text;
        double f = 0.1;
        while (*text >= '0' && *text <= '9') {
            value += (*text++ - '0') * f;
            f *= 0.1;
        }
    }
    // A zero mantissa stays zero: 0 times an overflowed power would be NaN.
    if ((*text == 'e' || *text == 'E') && value != 0.0) {
        long exponent = std::strtol(text + 1, nullptr, 10);
        value *= std::exp(static_cast<double>(exponent) * std::log(10.0));
    }
    return value * sign;
}

}  // namespace

double ConfigFileReader::ParseNumber(const char* text) {
    // The readers take numbers from files of any origin; a number beyond
    // the range of a double counts as none.
    double value = ParseRawNumber(text);
    return std::isfinite(value) ? value : 0.0;
}

bool ConfigFileReader::ParseFiniteNumber(const char* text, double& value) {
    double raw = ParseRawNumber(text);
    if (!std::isfinite(raw))
        return false;
    value = raw;
    return true;
}
