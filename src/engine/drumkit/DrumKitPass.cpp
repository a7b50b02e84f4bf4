#include "engine/drumkit/DrumKitPass.h"

namespace {

// Pads are numbered by their element-table index minus 18: pad 0 is vendor
// usage 0x24, pad 5 is 0x29.
struct PadNote {
    int note;
    int padNormal;
    int padFlipped;
};
// Table order is play order; the hit bit of each note is its row.
constexpr std::array<PadNote, 6> padKitNotes{{
    {38, 1, 2},
    {46, 0, 5},
    {47, 3, 3},
    {57, 5, 0},
    {43, 2, 1},
    {36, 4, 4},
}};

struct ButtonNote {
    int maskBit;  // button number minus one
    int noteNormal;
    int noteFlipped;
};
constexpr std::array<ButtonNote, 5> buttonKitNotes{{
    {2, 38, 57},
    {3, 46, 47},
    {0, 47, 46},
    {1, 57, 38},
    {4, 36, 36},
}};

constexpr int buttonKitVelocity = 127;

} // namespace

bool isSupportedDrumKit(uint16_t vendorId, uint16_t productId)
{
    return (vendorId == drumKitVendorA && (productId == buttonKitProductA || productId == padKitProduct)) ||
           (vendorId == drumKitVendorB && productId == buttonKitProductB);
}

int DrumKitPass::padVelocity(int32_t padValue)
{
    // A MIDI data byte holds 0 to 127 and velocity 0 would be a Note Off:
    // spread 1..255 evenly over 1..127.
    const int v = padValue & 0xFF;
    if (v == 0)
        return 0;
    return 1 + (v - 1) * 126 / 254;
}

DrumKitHits DrumKitPass::run(const DrumKitReading& reading, bool leftFlip)
{
    DrumKitHits out;
    // Summed like the kit's own mask; unsigned so a stray value cannot
    // overflow a signed shift.
    uint32_t buttonMask = 0;
    for (size_t b = 0; b < reading.buttons.size(); ++b) {
        if (reading.buttons[b])
            buttonMask += static_cast<uint32_t>(*reading.buttons[b]) << b;
    }
    for (size_t p = 0; p < pads_.size(); ++p) {
        if (reading.pads[p])
            pads_[p] = *reading.pads[p];
    }

    if (productId_ == padKitProduct) {
        uint32_t mask = 0;
        for (size_t i = 0; i < padKitNotes.size(); ++i) {
            const PadNote& row = padKitNotes[i];
            const int32_t value = pads_[leftFlip ? row.padFlipped : row.padNormal] & 0xFF;
            if (value == 0)
                continue;
            const uint32_t bit = 1u << i;
            mask |= bit;
            if ((previousMask_ & bit) == 0)
                out.hits[out.count++] = {row.note, padVelocity(value)};
        }
        previousMask_ = mask;
    } else if (productId_ == buttonKitProductA || productId_ == buttonKitProductB) {
        if (buttonMask != 0) {
            for (const ButtonNote& row : buttonKitNotes) {
                const uint32_t bit = 1u << row.maskBit;
                if ((buttonMask & bit) != 0 && (previousMask_ & bit) == 0)
                    out.hits[out.count++] = {leftFlip ? row.noteFlipped : row.noteNormal, buttonKitVelocity};
            }
        }
        previousMask_ = buttonMask;
    }
    return out;
}
