// Tap tempo: the interval between two taps sets the tempo. One interval
// decides; there is no averaging. The clock is injectable so that the
// interval rule can be driven exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TapTempo {
public:
    // Milliseconds of a clock that never goes back.
    using Clock = std::function<std::uint64_t()>;

    // The program's clock: the steady clock in milliseconds.
    static std::uint64_t steadyMilliseconds();

    explicit TapTempo(Clock clock = &TapTempo::steadyMilliseconds);

    // One tap: the tempo (beats per minute, 30 to 300) when the time since
    // the previous tap is 200 to 1999 ms, else nothing. Every tap becomes
    // the previous one. The first tap only remembers its time.
    std::optional<int> tap();

    // The first tempo a new interval can give and the last one.
    static constexpr int kMinTempo = 1;
    static constexpr int kMaxTempo = 300;

private:
    Clock clock_;
    std::uint64_t lastTap_ = 0;  // ms; 0 before the first tap
};

// The tempo typed into the tempo box: a whole number 1 to 300, surrounded by
// spaces at most; anything else (empty, "0", "301", "abc", "12.5") is none.
std::optional<int> parseTempoText(const std::string& text);
