#include "platform/HidInputState.h"

void HidInputState::store(std::span<const uint8_t> report)
{
    if (report.empty())
        return;
    const uint8_t id = descriptor_.usesReportIds() ? report[0] : 0;
    // assign reuses the buffer once it has grown to the report's size.
    lastReports_[id].assign(report.begin(), report.end());
}

bool HidInputState::value(size_t index, int32_t& value) const
{
    const auto& elements = descriptor_.inputElements();
    if (index >= elements.size())
        return false;
    const HidElement& e = elements[index];
    return ReadHidElement(e, descriptor_.usesReportIds(), lastReports_[e.reportId], value);
}
