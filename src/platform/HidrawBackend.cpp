// The real HID backend: hidapi (hidraw variant) for enumeration, opening and
// reading; the report descriptor from sysfs or, failing that, from the
// hidraw node itself, since hidapi 0.13 has no call for it.
#include "platform/HidDevice.h"

#include <fcntl.h>
#include <hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// The kernel never hands out a larger descriptor (HID_MAX_DESCRIPTOR_SIZE).
constexpr size_t maxDescriptorSize = HID_MAX_DESCRIPTOR_SIZE;

// Reads the descriptor from sysfs through the hidraw node name, the last part of the path. For
// example, "/dev/hidraw3" gives "/sys/class/hidraw/hidraw3/device/report_descriptor". A name
// without the "hidraw" prefix, or holding "..", gives empty, so the path stays under that folder.
std::vector<uint8_t> descriptorFromSysfs(const std::string& devicePath)
{
    const auto slash = devicePath.rfind('/');
    const std::string node = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    if (node.rfind("hidraw", 0) != 0 || node.find("..") != std::string::npos)
        return {};
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in)
        return {};
    std::vector<uint8_t> bytes;
    bytes.reserve(maxDescriptorSize);
    char c;
    // Byte by byte up to maxDescriptorSize; anything longer is cut there.
    while (bytes.size() < maxDescriptorSize && in.get(c))
        bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

std::vector<uint8_t> descriptorFromIoctl(const std::string& devicePath)
{
    // O_NONBLOCK keeps the open from waiting; the node is opened again here, apart from the hidapi
    // handle.
    const int fd = ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::vector<uint8_t> bytes;
    int size = 0;
    // The size must be positive and fit the fixed value array of hidraw_report_descriptor before
    // HIDIOCGRDESC fills it; any ioctl failure gives empty.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 &&
        static_cast<size_t>(size) <= maxDescriptorSize) {
        hidraw_report_descriptor descriptor{};
        descriptor.size = static_cast<uint32_t>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0)
            bytes.assign(descriptor.value, descriptor.value + size);
    }
    ::close(fd);
    return bytes;
}

// Owns the hidapi handle and closes it once, in the destructor; copying is deleted so no second
// close can happen.
class HidrawDevice final : public HidDevice {
public:
    HidrawDevice(hid_device* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    ~HidrawDevice() override { hid_close(handle_); }
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    int read(uint8_t* buffer, size_t size, int timeoutMs) override
    {
        // hidapi returns the byte count, 0 on timeout and -1 on error, the same contract as
        // HidDevice::read.
        return hid_read_timeout(handle_, buffer, size, timeoutMs);
    }

    std::vector<uint8_t> reportDescriptor() override
    {
        // sysfs first; the ioctl path only when sysfs gave nothing.
        std::vector<uint8_t> bytes = descriptorFromSysfs(path_);
        if (bytes.empty())
            bytes = descriptorFromIoctl(path_);
        return bytes;
    }

private:
    hid_device* handle_;
    std::string path_;
};

class HidrawBackend final : public HidBackend {
public:
    std::vector<HidDeviceInfo> enumerate() override
    {
        std::vector<HidDeviceInfo> devices;
        if (!init())
            return devices;
        // Vendor and product 0 list every device. The paths are copied into std::string before the
        // list is freed, and entries without a path are skipped.
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d != nullptr; d = d->next) {
            if (d->path != nullptr)
                devices.push_back({d->path, d->vendor_id, d->product_id});
        }
        hid_free_enumeration(list);
        return devices;
    }

    std::unique_ptr<HidDevice> open(const std::string& path) override
    {
        if (!init())
            return nullptr;
        hid_device* handle = hid_open_path(path.c_str());
        if (handle == nullptr)
            return nullptr;
        // The handle's ownership passes to the device object.
        return std::make_unique<HidrawDevice>(handle, path);
    }

private:
    // hid_init is not thread-safe and must run once before anything else.
    bool init()
    {
        // A failed hid_init is not retried: initialised_ stays false and every later enumerate or
        // open returns empty or null.
        std::call_once(initOnce_, [this] { initialised_ = hid_init() == 0; });
        return initialised_;
    }

    std::once_flag initOnce_;
    bool initialised_ = false;
};

} // namespace

HidBackend& SystemHidBackend()
{
    static HidrawBackend backend;
    return backend;
}
