// Feeds arbitrary bytes to the HID report descriptor parser, then reads every
// element it found from the same bytes taken as an input report.
#include "platform/HidInputState.h"
#include "platform/HidReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    HidInputState state(HidReportDescriptor::parse(bytes));
    state.store(bytes);
    int32_t value = 0;
    for (size_t i = 0; i < state.descriptor().inputElements().size(); ++i)
        (void)state.value(i, value);
    return 0;
}
