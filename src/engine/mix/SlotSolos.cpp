/*
 * The GUI-side solo changes: each computes the new word from the old inside update's
 * compare-exchange loop, so a flag and the count change in one store. solo raises the count,
 * stopping at kMaxCount; unsolo and forget clear a flag and never lower the count below 0.
 */
#include "engine/mix/SlotSolos.h"

namespace {

std::uint32_t countOf(std::uint32_t word, int shift) { return word >> shift; }

}  // namespace

void SlotSolos::solo(int slot, bool flag)
{
    update([&](std::uint32_t word) {
        const std::uint32_t count = countOf(word, kCountShift);
        const std::uint32_t flags = (word & kFlags) | (flag ? 1u << slot : 0u);
        return flags | (count < kMaxCount ? count + 1 : count) << kCountShift;
    });
}

void SlotSolos::unsolo(int slot, bool lowerCount)
{
    update([&](std::uint32_t word) {
        std::uint32_t count = countOf(word, kCountShift);
        if (lowerCount && count > 0)
            --count;
        return (word & kFlags & ~(1u << slot)) | count << kCountShift;
    });
}

void SlotSolos::forget(int slot)
{
    update([&](std::uint32_t word) {
        std::uint32_t count = countOf(word, kCountShift);
        // The count falls only when this slot's flag was set, so a solo counted without a flag
        // stays counted.
        if ((word >> slot & 1u) != 0 && count > 0)
            --count;
        return (word & kFlags & ~(1u << slot)) | count << kCountShift;
    });
}
