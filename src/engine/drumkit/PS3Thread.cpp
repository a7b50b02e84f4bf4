#include "engine/drumkit/PS3Thread.h"

#include "engine/drumkit/DrumKitPass.h"
#include "engine/drumkit/PS3DrumKit.h"
#include "engine/host/tandorHost.h"
#include "platform/HidInputState.h"

#include <cstdio>
#include <vector>

namespace {

constexpr uint16_t pageGenericDesktop = 0x01;
constexpr uint16_t pageButton = 0x09;
constexpr uint16_t pageVendor = 0xFF00;

// Table index of an element by its usage page and usage; -1 for any other.
int elementIndex(uint16_t page, uint16_t usage)
{
    if (page == pageGenericDesktop && usage == 0x30)
        return 0;
    if (page == pageButton && usage >= 1 && usage <= 13)
        return usage;
    if (page == pageVendor) {
        if (usage == 0x20)
            return 14;
        if (usage == 0x21F)
            return 15;
        if (usage >= 0x22 && usage <= 0x2D)
            return usage - 0x12;
    }
    return -1;
}

// Table indices the pass reads.
constexpr int firstButton = 1;
constexpr int firstPad = 18;

// hidraw hands out at most this much in one report.
constexpr size_t reportBufferSize = 16384;

} // namespace

PS3Thread::PS3Thread(tandorhost* host_, HidBackend& hid_, std::string path_, int productId_)
    : wxThread(wxTHREAD_JOINABLE), host(host_), hid(hid_), path(std::move(path_)), productId(productId_)
{
}

PS3ElementTable PS3Thread::findElementCookies(const HidReportDescriptor& descriptor)
{
    PS3ElementTable table{};
    const auto& elements = descriptor.inputElements();
    for (size_t i = 0; i < elements.size(); ++i) {
        // A later element with the same usage takes the entry.
        const int index = elementIndex(elements[i].usagePage, elements[i].usage);
        if (index >= 0)
            table[static_cast<size_t>(index)] = static_cast<uint32_t>(i + 1);
    }
    return table;
}

wxThread::ExitCode PS3Thread::Entry()
{
    hidInterface = hid.open(path);
    std::printf("Open result = %d\n", hidInterface ? 0 : -1);
    std::fflush(stdout);
    // Without the kit there is nothing to read: the thread ends.
    if (!hidInterface)
        return nullptr;

    HidInputState state(HidReportDescriptor::parse(hidInterface->reportDescriptor()));
    const PS3ElementTable cookies = findElementCookies(state.descriptor());
    auto read = [&](int tableIndex) -> std::optional<int32_t> {
        const uint32_t cookie = cookies[static_cast<size_t>(tableIndex)];
        int32_t value = 0;
        if (cookie == 0 || !state.value(cookie - 1, value))
            return std::nullopt;
        return value;
    };

    DrumKitPass pass(productId);
    std::vector<uint8_t> report(reportBufferSize);
    while (!kitStopRequested.load()) {
        // Blocks until the kit sends a report or the time-out lets the loop
        // look at the stop flag again.
        const int n = hidInterface->read(report.data(), report.size(), readTimeoutMs);
        if (n < 0)
            break;  // unplugged or failed: nothing more will come
        if (n > 0)
            state.store(std::span<const uint8_t>(report.data(), static_cast<size_t>(n)));

        DrumKitReading reading;
        for (size_t b = 0; b < reading.buttons.size(); ++b)
            reading.buttons[b] = read(firstButton + static_cast<int>(b));
        for (size_t p = 0; p < reading.pads.size(); ++p)
            reading.pads[p] = read(firstPad + static_cast<int>(p));

        const DrumKitHits hits = pass.run(reading, leftFlip.load());
        for (int i = 0; i < hits.count; ++i)
            host->playNote(hits.hits[i].note, hits.hits[i].velocity);
    }
    hidInterface.reset();
    return nullptr;
}
