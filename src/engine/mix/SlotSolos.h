// The drummers' solos as the mix reads them: which drummers are soloed and
// how many solos are counted, in one word. The GUI changes both in one
// store, without waiting on the render, and a block reads them in one load:
// no block can see the count of a solo without its flag (and so hear
// nobody), whatever moment the change comes at.
#pragma once

#include <atomic>
#include <cstdint>

class SlotSolos {
public:
    // One reading of the word.
    struct View {
        std::uint32_t word = 0;
        // Solos counted; non-zero: only soloed drummers are mixed.
        int count() const { return static_cast<int>(word >> kCountShift); }
        // Whether drummer `slot` (0..11) is soloed.
        bool soloed(int slot) const { return (word >> slot & 1u) != 0; }
        // Whether the mix hears drummer `slot` as far as solos go.
        bool heard(int slot) const { return count() == 0 || soloed(slot); }
    };

    // Any thread, no lock: the solos as they stand.
    View load() const { return View{word_.load(std::memory_order_acquire)}; }
    // GUI thread: one solo more; `flag` marks drummer `slot` soloed (an
    // empty slot is counted without a flag).
    void solo(int slot, bool flag);
    // GUI thread: drummer `slot` no longer soloed; the count falls by one,
    // never below 0, when `lowerCount`.
    void unsolo(int slot, bool lowerCount);
    // GUI thread: a drummer leaves slot `slot`: its flag goes and, when it
    // was soloed, one solo from the count.
    void forget(int slot);

private:
    static constexpr int kCountShift = 16;
    static constexpr std::uint32_t kFlags = (1u << kCountShift) - 1;
    static constexpr std::uint32_t kMaxCount = 0xFFFFu;

    // Changes the word by `change` (old word -> new word) in one store.
    template <class Change>
    void update(Change change);

    // Bits 0..11: the drummers' flags; bits 16..31: the count.
    std::atomic<std::uint32_t> word_{0};
};

template <class Change>
void SlotSolos::update(Change change)
{
    std::uint32_t old = word_.load(std::memory_order_relaxed);
    while (!word_.compare_exchange_weak(old, change(old), std::memory_order_acq_rel)) {
    }
}
