// A drum kit below the HID seam: a descriptor laid out like the real kits,
// reports built from pad and button values, and a device that hands them to
// the kit thread the way hidraw would.
#pragma once

#include "common/ThreadProbe.h"
#include "platform/HidDevice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fakekit {

using Bytes = std::vector<uint8_t>;

// Buttons 1 to 13 (a usage range), padding, a hat switch, four axes, then
// the vendor page: 0x20, 0x21F and the range 0x22 to 0x2D, one byte each.
// Report: buttons in bytes 0-1, hat in byte 2, axes in 3-6, vendor 0x20 in
// byte 7, 0x21F in 8 and usage u (0x22..0x2D) in byte u - 0x22 + 9.
inline const Bytes kitDescriptor = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x0D,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x0D, 0x81, 0x02,
    0x95, 0x03, 0x81, 0x01,
    0x05, 0x01, 0x25, 0x07, 0x75, 0x04, 0x95, 0x01, 0x09, 0x39, 0x81, 0x42, 0x81, 0x01,
    0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0x09, 0x30, 0x09, 0x31, 0x09, 0x32, 0x09, 0x35, 0x81, 0x02,
    0x06, 0x00, 0xFF, 0x09, 0x20, 0x0A, 0x1F, 0x02, 0x19, 0x22, 0x29, 0x2D, 0x95, 0x0E, 0x81, 0x02,
    0xC0,
};
constexpr size_t kitReportSize = 21;

// A report with these buttons (1 to 13) down and these vendor usages
// (0x24 to 0x29 are the pads) at these values.
inline Bytes kitReport(std::initializer_list<int> buttons,
                       std::initializer_list<std::pair<int, int>> pads = {})
{
    Bytes r(kitReportSize, 0);
    for (int b : buttons)
        r[(b - 1) / 8] |= static_cast<uint8_t>(1u << ((b - 1) % 8));
    for (auto [usage, value] : pads)
        r[static_cast<size_t>(usage - 0x22 + 9)] = static_cast<uint8_t>(value);
    return r;
}

// What the test and the kit thread share about one device.
struct DeviceState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Bytes> reports;
    bool unplugged = false;
    int reads = 0;              // read calls so far
    int readsAfterDrain = 0;    // read calls that found no report waiting
    std::string openedPath;
    pid_t reader = 0;           // the thread of the last read

    // Queues reports for the thread's next reads.
    void push(std::initializer_list<Bytes> rs)
    {
        std::lock_guard lock(mutex);
        for (const Bytes& r : rs)
            reports.push_back(r);
        readsAfterDrain = 0;
        changed.notify_all();
    }

    // Waits until the thread has read every queued report and has come back
    // for more, so every pass over them is done. False after a long wait.
    bool waitDrained()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return readsAfterDrain > 0; });
    }

    // Waits until the thread has called read at least n times.
    bool waitReads(int n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return reads >= n; });
    }

    void unplug()
    {
        std::lock_guard lock(mutex);
        unplugged = true;
        changed.notify_all();
    }

    int readCount()
    {
        std::lock_guard lock(mutex);
        return reads;
    }

    // The id (gettid) of the thread that read last; 0 before any read.
    pid_t readerThread()
    {
        std::lock_guard lock(mutex);
        return reader;
    }
};

class FakeDevice final : public HidDevice {
public:
    FakeDevice(std::shared_ptr<DeviceState> state, Bytes descriptor)
        : state_(std::move(state)), descriptor_(std::move(descriptor)) {}

    // Blocks like hidraw: until a report is queued, the kit is unplugged or
    // the time-out passes.
    int read(uint8_t* buffer, size_t size, int timeoutMs) override
    {
        std::unique_lock lock(state_->mutex);
        ++state_->reads;
        state_->reader = currentThreadId();
        if (state_->reports.empty()) {
            ++state_->readsAfterDrain;
            state_->changed.notify_all();
            state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [this] { return !state_->reports.empty() || state_->unplugged; });
        }
        if (!state_->reports.empty()) {
            const Bytes r = std::move(state_->reports.front());
            state_->reports.pop_front();
            const size_t n = std::min(size, r.size());
            std::memcpy(buffer, r.data(), n);
            return static_cast<int>(n);
        }
        return state_->unplugged ? -1 : 0;
    }

    std::vector<uint8_t> reportDescriptor() override { return descriptor_; }

private:
    std::shared_ptr<DeviceState> state_;
    Bytes descriptor_;
};

class FakeBackend final : public HidBackend {
public:
    struct Entry {
        HidDeviceInfo info;
        bool openable = true;
    };

    std::vector<Entry> devices;
    Bytes descriptor = kitDescriptor;
    std::shared_ptr<DeviceState> state = std::make_shared<DeviceState>();

    std::vector<HidDeviceInfo> enumerate() override
    {
        std::vector<HidDeviceInfo> infos;
        for (const Entry& e : devices)
            infos.push_back(e.info);
        return infos;
    }

    std::unique_ptr<HidDevice> open(const std::string& path) override
    {
        {
            std::lock_guard lock(state->mutex);
            state->openedPath = path;
            state->changed.notify_all();
        }
        for (const Entry& e : devices) {
            if (e.info.path == path && e.openable)
                return std::make_unique<FakeDevice>(state, descriptor);
        }
        return nullptr;
    }
};

} // namespace fakekit
