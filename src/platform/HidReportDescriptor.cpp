#include "platform/HidReportDescriptor.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// The descriptor's own limits keep a hostile device from making us allocate
// without bound: hidraw never hands over more than 16384 bytes in a report,
// and no game controller comes near these counts.
constexpr uint32_t maxReportBits = 16384u * 8u;
constexpr size_t maxElements = 16384;
constexpr size_t maxLocalUsages = 4096;
constexpr size_t maxStackDepth = 16;

// Item types of the short item prefix byte (bits 2-3).
constexpr uint8_t typeMain = 0, typeGlobal = 1, typeLocal = 2;

// Main item tags.
constexpr uint8_t tagInput = 0x8, tagOutput = 0x9, tagFeature = 0xB,
                  tagCollection = 0xA, tagEndCollection = 0xC;
// Global item tags.
constexpr uint8_t tagUsagePage = 0x0, tagLogicalMinimum = 0x1, tagReportSize = 0x7,
                  tagReportId = 0x8, tagReportCount = 0x9, tagPush = 0xA, tagPop = 0xB;
// Local item tags.
constexpr uint8_t tagUsage = 0x0, tagUsageMinimum = 0x1, tagUsageMaximum = 0x2;

// Input item flags.
// Input item flag: bit 1 set for variable fields, clear for arrays. Constant
// fields (bit 0) that carry usages are still values.
constexpr uint32_t flagVariable = 0x02;

struct GlobalState {
    uint16_t usagePage = 0;
    int32_t logicalMinimum = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// A usage as the descriptor gave it: a four-byte usage carries its own page,
// a shorter one takes the page in force at the main item.
struct LocalUsage {
    uint32_t value = 0;
    bool extended = false;
};

uint32_t unsignedData(const uint8_t* data, size_t size)
{
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= static_cast<uint32_t>(data[i]) << (8 * i);
    return v;
}

int32_t signedData(const uint8_t* data, size_t size)
{
    uint32_t v = unsignedData(data, size);
    if (size == 1)
        return static_cast<int8_t>(v);
    if (size == 2)
        return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

} // namespace

HidReportDescriptor HidReportDescriptor::parse(std::span<const uint8_t> bytes)
{
    HidReportDescriptor result;
    GlobalState global;
    std::vector<GlobalState> stack;
    std::vector<LocalUsage> usages;
    bool haveMinimum = false;
    LocalUsage minimum;
    // Next free bit of each input report, by report id.
    std::array<uint32_t, 256> inputBits{};

    auto fail = [&result]() {
        result.complete_ = false;
        return result;
    };

    size_t pos = 0;
    while (pos < bytes.size()) {
        const uint8_t prefix = bytes[pos];
        if (prefix == 0xFE) {
            // Long item: size byte, tag byte, data. Nothing we read.
            if (bytes.size() - pos < 3)
                return fail();
            const size_t dataSize = bytes[pos + 1];
            if (bytes.size() - pos - 3 < dataSize)
                return fail();
            pos += 3 + dataSize;
            continue;
        }
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        if (bytes.size() - pos - 1 < size)
            return fail();
        const uint8_t* data = bytes.data() + pos + 1;
        const uint32_t value = unsignedData(data, size);
        pos += 1 + size;

        if (type == typeGlobal) {
            switch (tag) {
            case tagUsagePage: global.usagePage = static_cast<uint16_t>(value); break;
            case tagLogicalMinimum: global.logicalMinimum = signedData(data, size); break;
            case tagReportSize: global.reportSize = value; break;
            case tagReportCount: global.reportCount = value; break;
            case tagReportId:
                // Id 0 is reserved; a report id must fit its one byte.
                if (value == 0 || value > 255)
                    return fail();
                global.reportId = static_cast<uint8_t>(value);
                result.usesReportIds_ = true;
                break;
            case tagPush:
                if (stack.size() >= maxStackDepth)
                    return fail();
                stack.push_back(global);
                break;
            case tagPop:
                if (stack.empty())
                    return fail();
                global = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        } else if (type == typeLocal) {
            switch (tag) {
            case tagUsage:
                if (usages.size() < maxLocalUsages)
                    usages.push_back({value, size == 4});
                break;
            case tagUsageMinimum:
                minimum = {value, size == 4};
                haveMinimum = true;
                break;
            case tagUsageMaximum:
                if (haveMinimum) {
                    // A range stays within one page: the page comes from the
                    // minimum, the usages from the low halves.
                    const uint32_t page = minimum.value & 0xFFFF0000u;
                    for (uint32_t u = minimum.value & 0xFFFF;
                         u <= (value & 0xFFFF) && usages.size() < maxLocalUsages; ++u)
                        usages.push_back({page | u, minimum.extended});
                    haveMinimum = false;
                }
                break;
            default: break;
            }
        } else if (type == typeMain) {
            if (tag == tagInput) {
                if (global.reportSize != 0 && global.reportCount != 0) {
                    uint32_t& bit = inputBits[global.reportId];
                    const uint64_t total = static_cast<uint64_t>(global.reportSize) * global.reportCount;
                    if (bit + total > maxReportBits)
                        return fail();
                    const bool variable = (value & flagVariable) != 0;
                    const bool readable = variable && global.reportSize <= 32 && !usages.empty();
                    for (uint32_t i = 0; i < global.reportCount && readable; ++i) {
                        if (result.elements_.size() >= maxElements)
                            return fail();
                        // Fewer usages than fields: the last usage repeats.
                        const LocalUsage& u = usages[std::min<size_t>(i, usages.size() - 1)];
                        HidElement e;
                        e.usagePage = u.extended ? static_cast<uint16_t>(u.value >> 16) : global.usagePage;
                        e.usage = static_cast<uint16_t>(u.value);
                        e.reportId = global.reportId;
                        e.bitOffset = bit + i * global.reportSize;
                        e.bitSize = static_cast<uint8_t>(global.reportSize);
                        e.isSigned = global.logicalMinimum < 0;
                        result.elements_.push_back(e);
                    }
                    bit += static_cast<uint32_t>(total);
                }
            } else if (tag != tagOutput && tag != tagFeature && tag != tagCollection &&
                       tag != tagEndCollection) {
                return fail();
            }
            // Local items last until the next main item.
            usages.clear();
            haveMinimum = false;
        }
        // Reserved item type 3 carries nothing we read.
    }
    return result;
}

bool ReadHidElement(const HidElement& element, bool usesReportIds,
                    std::span<const uint8_t> report, int32_t& value)
{
    if (usesReportIds) {
        if (report.empty() || report[0] != element.reportId)
            return false;
        report = report.subspan(1);
    }
    if (element.bitSize == 0 || element.bitSize > 32)
        return false;
    const uint64_t end = static_cast<uint64_t>(element.bitOffset) + element.bitSize;
    if (end > static_cast<uint64_t>(report.size()) * 8)
        return false;
    uint64_t raw = 0;
    for (uint32_t i = 0; i < element.bitSize; ++i) {
        const uint32_t bit = element.bitOffset + i;
        if ((report[bit / 8] >> (bit % 8)) & 1)
            raw |= uint64_t{1} << i;
    }
    if (element.isSigned && element.bitSize < 64 && (raw >> (element.bitSize - 1)) & 1)
        raw |= ~uint64_t{0} << element.bitSize;
    value = static_cast<int32_t>(static_cast<uint32_t>(raw));
    return true;
}
