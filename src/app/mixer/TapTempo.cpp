/*
 * Turns the interval between two taps into a tempo and parses typed tempo text. Both use the
 * 1..300 bounds declared on TapTempo.
 */
#include "app/mixer/TapTempo.h"

#include <charconv>
#include <chrono>

std::uint64_t TapTempo::steadyMilliseconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TapTempo::TapTempo(Clock clock) : clock_(std::move(clock)) {}

std::optional<int> TapTempo::tap() {
    std::uint64_t now = clock_();
    // Unsigned: a clock that somehow went back gives a huge interval.
    std::uint64_t interval = now - lastTap_;
    lastTap_ = now;
    // Worked: 500 ms gives 60000/500 = 120 bpm; 199 ms passes this test but gives 301, which the
    // next test refuses; 1999 ms gives 30, the slowest tempo that can come out.
    if (interval < 1 || interval > 1999)
        return std::nullopt;
    std::uint64_t bpm = 60000 / interval;
    if (bpm < kMinTempo || bpm > kMaxTempo)
        return std::nullopt;
    return static_cast<int>(bpm);
}

std::optional<int> parseTempoText(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::nullopt;
    // This cannot be npos here, because begin found a character that is neither space nor tab.
    std::size_t end = text.find_last_not_of(" \t") + 1;
    int value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    auto [stop, error] = std::from_chars(first, last, value);
    // from_chars stops at the first non-digit, so "12.5" leaves stop short of last and is refused;
    // a leading '+' is not accepted either.
    if (error != std::errc() || stop != last)
        return std::nullopt;
    if (value < TapTempo::kMinTempo || value > TapTempo::kMaxTempo)
        return std::nullopt;
    return value;
}
