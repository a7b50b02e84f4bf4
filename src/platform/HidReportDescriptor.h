// The input elements of a HID device, read from its report descriptor: for
// every value the device sends, its usage page and usage and where it sits in
// which input report. Enough of the descriptor language for game controllers:
// usage page, usage, usage minimum and maximum, logical minimum, report size,
// count and id, push and pop, and input items. Output and feature items only
// take their usages; array inputs and long items are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One value of an input report.
struct HidElement {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint8_t reportId = 0;     // 0 when the device numbers no reports
    uint32_t bitOffset = 0;   // from the first data byte, after the report id
    uint8_t bitSize = 0;      // 1 to 32
    bool isSigned = false;    // the logical minimum is negative
};

class HidReportDescriptor {
public:
    // Parses a descriptor; malformed or truncated input ends the parse, keeping
    // the elements found before it. Never reads outside the given bytes.
    static HidReportDescriptor parse(std::span<const uint8_t> bytes);

    // The input elements in descriptor order. An element's index is stable.
    const std::vector<HidElement>& inputElements() const { return elements_; }
    // True when the descriptor declares report ids: every input report then
    // starts with its id byte.
    bool usesReportIds() const { return usesReportIds_; }
    // False when the parse stopped at a malformed item.
    bool complete() const { return complete_; }

private:
    std::vector<HidElement> elements_;
    bool usesReportIds_ = false;
    bool complete_ = true;
};

// Reads an element's value from an input report as hidraw delivers it (with
// the id byte first when the descriptor uses report ids). False when the
// report is another report or too short to hold the element.
bool ReadHidElement(const HidElement& element, bool usesReportIds,
                    std::span<const uint8_t> report, int32_t& value);
