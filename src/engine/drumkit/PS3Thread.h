// The drum-kit thread: opens one USB game drum kit, reads its input reports
// and plays a drum note in the engine for every new hit on a pad or button.
// Joinable: its `PS3DrumKit` waits for it to end, so the engine is never
// deleted while the thread can still queue a note.
#pragma once

#include "platform/HidDevice.h"
#include "platform/HidReportDescriptor.h"

#include <wx/thread.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class tandorhost;

// Where each element of the kit sits in the parsed descriptor: entry i holds
// 1 + the index of the element among the descriptor's input elements, 0 when
// the kit has no such element.
//   0: generic desktop 0x30; 1..13: buttons 1..13; 14: vendor 0x20;
//   15: vendor 0x21F; 16..27: vendor 0x22..0x2D; 28: never filled.
using PS3ElementTable = std::array<uint32_t, 29>;

class PS3Thread : public wxThread {
public:
    // A thread for the kit at `path` (from `hid`'s enumeration) with that USB
    // product id; notes go to `host`, which must outlive the thread. Created
    // on the GUI thread; Run starts it.
    PS3Thread(tandorhost* host, HidBackend& hid, std::string path, int productId);

    // The element table of a kit with this descriptor. Any thread.
    static PS3ElementTable findElementCookies(const HidReportDescriptor& descriptor);

    // How long one read waits for a report before the thread looks at its
    // stop flag again, in milliseconds.
    static constexpr int readTimeoutMs = 10;

protected:
    // The thread's body: opens the kit and plays its hits until
    // `kitStopRequested` is set, the kit cannot be opened or it is unplugged.
    ExitCode Entry() override;

private:
    tandorhost* host;  // not owned
    HidBackend& hid;
    std::string path;
    std::unique_ptr<HidDevice> hidInterface;  // the kit thread's only
    int productId;
};
