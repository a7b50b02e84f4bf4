#include "engine/drumkit/PS3DrumKit.h"

#include "engine/drumkit/DrumKitPass.h"
#include "engine/drumkit/PS3Thread.h"

// True at program start: no kit thread runs until start clears it.
std::atomic<bool> kitStopRequested{true};
std::atomic<bool> leftFlip{false};

PS3DrumKit::PS3DrumKit(tandorhost* host_, HidBackend& hid_) : host(host_), hid(hid_)
{
    kitStopRequested = true;
}

PS3DrumKit::~PS3DrumKit()
{
    stop();
}

void PS3DrumKit::start(tandorhost*)
{
    if (isRunning())
        return;
    // A thread that ended by itself (kit unplugged) is joined before a new
    // search.
    stop();
    for (const HidDeviceInfo& device : hid.enumerate()) {
        if (!isSupportedDrumKit(device.vendorId, device.productId))
            continue;
        kitStopRequested = false;
        auto candidate = std::make_unique<PS3Thread>(host, hid, device.path, device.productId);
        if (candidate->Create() == wxTHREAD_NO_ERROR && candidate->Run() == wxTHREAD_NO_ERROR)
            thread = std::move(candidate);
        else
            kitStopRequested = true;
        // Only one kit is served.
        return;
    }
}

void PS3DrumKit::stop()
{
    kitStopRequested = true;
    if (thread) {
        // The thread's read returns within its time-out, so this is short.
        thread->Wait(wxTHREAD_WAIT_BLOCK);
        thread.reset();
    }
}

void PS3DrumKit::setLeftFlip(bool flip)
{
    leftFlip = flip;
}

bool PS3DrumKit::isRunning() const
{
    return thread && thread->IsAlive();
}
