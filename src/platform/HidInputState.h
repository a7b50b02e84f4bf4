// The current value of every input element of a HID device: the last input
// report of each report id, read through the device's parsed descriptor.
// Owned and used by one thread.
#pragma once

#include "platform/HidReportDescriptor.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class HidInputState {
public:
    explicit HidInputState(HidReportDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

    // Keeps a report as read from the device as the last one of its id.
    // Reports of an id the descriptor does not know are kept too (harmless).
    void store(std::span<const uint8_t> report);

    // The value of input element `index` (of descriptor().inputElements()) in
    // the last report that carries it. False before such a report came or
    // when that report is too short.
    bool value(size_t index, int32_t& value) const;

    const HidReportDescriptor& descriptor() const { return descriptor_; }

private:
    HidReportDescriptor descriptor_;
    std::array<std::vector<uint8_t>, 256> lastReports_;  // by report id
};
