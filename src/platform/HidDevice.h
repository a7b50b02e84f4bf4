// The thin seam below which HID devices are reached: the drum-kit code talks
// to these two interfaces only, so tests can put a recorded device beneath
// it. `SystemHidBackend` is the real one (hidapi over hidraw).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What enumeration tells about one HID device.
struct HidDeviceInfo {
    std::string path;       // opens the device with HidBackend::open
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// One open HID device. Used by one thread at a time.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Waits up to timeoutMs for the next input report and copies it into
    // buffer (with the report id first when the device numbers its reports).
    // Returns the byte count, 0 when the time ran out, -1 when the device is
    // gone or failed.
    virtual int read(uint8_t* buffer, size_t size, int timeoutMs) = 0;

    // The device's report descriptor; empty when it cannot be read.
    virtual std::vector<uint8_t> reportDescriptor() = 0;
};

// Finds and opens HID devices. Any thread.
class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Every HID device now attached, in the system's order.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;

    // Opens the device at a path from enumerate; null when it cannot.
    virtual std::unique_ptr<HidDevice> open(const std::string& path) = 0;
};

// The system's HID devices through hidapi's hidraw variant. Lives as long as
// the process.
HidBackend& SystemHidBackend();
