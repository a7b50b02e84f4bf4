// One pass of the drum-kit thread as a pure step: the values read from a
// kit's buttons and pads in, the drum notes to play out. It keeps the last
// pass's hit mask so a held pad or button plays only on its rising edge.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

// USB ids of the supported kits.
constexpr uint16_t drumKitVendorA = 0x12BA;
constexpr uint16_t drumKitVendorB = 0x1BAD;
constexpr uint16_t padKitProduct = 0x0120;      // vendor A; pads report velocities
constexpr uint16_t buttonKitProductA = 0x0210;  // vendor A; pads report as buttons
constexpr uint16_t buttonKitProductB = 0x0005;  // vendor B; pads report as buttons

// True for the three vendor and product pairs that a kit thread can serve.
bool isSupportedDrumKit(uint16_t vendorId, uint16_t productId);

// What one pass read from the kit; an empty entry is a read that failed.
struct DrumKitReading {
    std::array<std::optional<int32_t>, 9> buttons;  // buttons 1 to 9
    std::array<std::optional<int32_t>, 6> pads;     // vendor usages 0x24 to 0x29
};

struct DrumKitHit {
    int note = 0;
    int velocity = 0;  // 1 to 127
};

// The notes of one pass in the order they are to be played.
struct DrumKitHits {
    std::array<DrumKitHit, 6> hits{};
    int count = 0;
};

class DrumKitPass {
public:
    // A pass for the kit with this USB product id; other ids play nothing.
    explicit DrumKitPass(int productId) : productId_(productId) {}

    // Runs one pass over what was read; leftFlip mirrors the layout. The
    // thread that owns this pass only.
    DrumKitHits run(const DrumKitReading& reading, bool leftFlip);

    // A pad value (its low 8 bits, 1 to 255) as a MIDI velocity, 1 to 127.
    static int padVelocity(int32_t padValue);

private:
    int productId_;
    uint32_t previousMask_ = 0;
    std::array<int32_t, 6> pads_{};  // a pad whose read fails keeps its value
};
