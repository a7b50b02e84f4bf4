/*
 * Implements the cursor over a project file's bytes and the token conversions: one position moves
 * forward through tokens, single bytes, lines and fixed-length runs, so calls can be mixed in file
 * order, and the good flag turns false once a read finds too few bytes. Integer parsing stops at
 * the type's limits instead of overflowing, and both formatters use the classic locale so the text
 * does not depend on the user's settings.
 */
#include "app/project/ProjectText.h"

#include "support/config/ConfigFileReader.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

bool ProjectStream::token(std::string& out) {
    out.clear();
    while (pos_ < bytes_.size() && IsProjectSpace(bytes_[pos_]))
        ++pos_;
    // Only running out before a token starts clears good; a token that ends on the last byte is
    // returned normally.
    if (pos_ >= bytes_.size()) {
        good_ = false;
        return false;
    }
    std::size_t start = pos_;
    while (pos_ < bytes_.size() && !IsProjectSpace(bytes_[pos_]))
        ++pos_;
    out.assign(bytes_.substr(start, pos_ - start));
    return true;
}

std::string ProjectStream::token() {
    std::string out;
    token(out);
    return out;
}

bool ProjectStream::get(char& c) {
    if (pos_ >= bytes_.size()) {
        good_ = false;
        return false;
    }
    c = bytes_[pos_++];
    return true;
}

std::string ProjectStream::line() {
    std::size_t end = bytes_.find('\n', pos_);
    std::string out;
    // Without a line end the rest of the bytes is the line, possibly empty, and good is left
    // unchanged.
    if (end == std::string_view::npos) {
        out.assign(bytes_.substr(pos_));
        pos_ = bytes_.size();
    } else {
        out.assign(bytes_.substr(pos_, end - pos_));
        pos_ = end + 1;
    }
    return out;
}

bool ProjectStream::read(std::size_t n, std::string& out) {
    // A short run still hands back and consumes the bytes that remain, so a later read starts at
    // the end.
    if (n > left()) {
        out.assign(bytes_.substr(pos_));
        pos_ = bytes_.size();
        good_ = false;
        return false;
    }
    out.assign(bytes_.substr(pos_, n));
    pos_ += n;
    return true;
}

void ProjectStream::skipToEnd() {
    pos_ = bytes_.size();
    good_ = false;
}

namespace {

// Sign and leading digits, held at [lowest, highest] instead of overflowing.
template <typename T>
T parseLeadingInteger(std::string_view token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) {
        negative = token[i] == '-';
        ++i;
    }
    // Accumulated toward the sign so that the lowest value is reachable.
    T value = 0;
    bool held = false;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        // Once held, the remaining digits are still consumed but no longer change the value.
        if (held)
            continue;
        T digit = static_cast<T>(token[i] - '0');
        if (negative) {
            // For int, with value -214748364 and digit 8, the bound is -214748364, so the value
            // becomes -2147483648; with digit 9 the bound is -214748363, so the value is held at
            // lowest.
            if (value < (std::numeric_limits<T>::lowest() + digit) / 10) {
                value = std::numeric_limits<T>::lowest();
                held = true;
            } else {
                value = value * 10 - digit;
            }
        } else {
            if (value > (std::numeric_limits<T>::max() - digit) / 10) {
                value = std::numeric_limits<T>::max();
                held = true;
            } else {
                value = value * 10 + digit;
            }
        }
    }
    return value;
}

}  // namespace

int ParseProjectInt(std::string_view token) { return parseLeadingInteger<int>(token); }

std::int64_t ParseProjectSize(std::string_view token) { return parseLeadingInteger<std::int64_t>(token); }

std::optional<float> ParseProjectNumber(const std::string& token) {
    double value = 0.0;
    if (!ConfigFileReader::ParseFiniteNumber(token.c_str(), value))
        return std::nullopt;
    // Narrowing a double beyond the float range is undefined, and an infinite
    // or NaN gain would reach the mixer: neither is a value.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

std::string FormatProjectNumber(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;  // stream defaults: %g, precision 6
    return out.str();
}

std::string FormatProjectInt(std::int64_t value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}
