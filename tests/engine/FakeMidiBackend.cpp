#include "FakeMidiBackend.h"

#include <chrono>

FakeMidiBackend::~FakeMidiBackend()
{
    // Joins the timer thread if one runs, so the lambda never outlives the object it captures.
    stopTimer();
}

int FakeMidiBackend::addDevice(const std::string& name, bool input, bool failsToOpen)
{
    std::lock_guard<std::mutex> hold(mutex);
    auto device = std::make_unique<Device>();
    device->name = name;
    device->info = PmDeviceInfo{};
    device->info.structVersion = 1;
    device->info.interf = "Fake";
    device->info.input = input ? 1 : 0;
    device->info.output = input ? 0 : 1;
    device->failsToOpen = failsToOpen;
    devices.push_back(std::move(device));
    // Points info.name at the Device's own heap-held string; the Device is never freed or moved,
    // so the pointer stays valid as the vector grows.
    devices.back()->info.name = devices.back()->name.c_str();
    // Ids are indices in order of addition: the first device is 0, the second 1.
    return static_cast<int>(devices.size()) - 1;
}

FakeMidiBackend::Stream* FakeMidiBackend::openStream(int device)
{
    std::lock_guard<std::mutex> hold(mutex);
    // Searches from the back, so after a close and reopen the newest open stream wins.
    for (auto it = streams.rbegin(); it != streams.rend(); ++it)
        if ((*it)->device == device && !(*it)->closed)
            return it->get();
    return nullptr;
}

int FakeMidiBackend::openStreamCount()
{
    std::lock_guard<std::mutex> hold(mutex);
    int count = 0;
    for (const auto& stream : streams)
        count += stream->closed ? 0 : 1;
    return count;
}

void FakeMidiBackend::push(int device, PmMessage message, PmTimestamp timestamp)
{
    // The stream pointer stays usable after openStream releases the mutex, because streams are
    // never freed.
    Stream* stream = openStream(device);
    if (!stream)
        return;
    std::lock_guard<std::mutex> hold(mutex);
    // Only the low byte is tested, so a sysex start is 0xF0 and active sensing is 0xFE.
    const int status = message & 0xFF;
    if ((stream->filters & PM_FILT_SYSEX) && status == 0xF0)
        return;
    if ((stream->filters & PM_FILT_ACTIVE) && status == 0xFE)
        return;
    PmEvent event;
    event.message = message;
    event.timestamp = timestamp;
    stream->pending.push_back(event);
}

void FakeMidiBackend::overflow(int device)
{
    Stream* stream = openStream(device);
    std::lock_guard<std::mutex> hold(mutex);
    // Each call makes one more read answer pmBufferOverflow; with no open stream nothing is
    // recorded.
    if (stream)
        ++stream->overflowsToReport;
}

void FakeMidiBackend::tick()
{
    // Does nothing before startTimer or after stopTimer, as a stopped PortTime would not call
    // back.
    if (callback && timerRunning)
        callback(0, userData);
}

bool FakeMidiBackend::startTimer(int resolutionMs, PtCallback* cb, void* user)
{
    // Fails when the test set timerStarts to false, or when a timer already runs.
    if (!timerStarts || timerRunning)
        return false;
    timerResolution = resolutionMs;
    callback = cb;
    userData = user;
    timerRunning = true;
    if (threaded) {
        timerStop = false;
        timerThread = std::thread([this] {
            while (!timerStop) {
                callback(0, userData);
                // The period is fixed at one millisecond; timerResolution is only recorded.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    return true;
}

void FakeMidiBackend::stopTimer()
{
    if (!timerRunning)
        return;
    timerStop = true;
    if (timerThread.joinable())
        timerThread.join();
    // Cleared only after the join, so tick cannot run the callback while the thread is still in
    // it.
    timerRunning = false;
}

PmError FakeMidiBackend::initialize()
{
    ++initializeCalls;
    return initializeResult;
}

PmError FakeMidiBackend::terminate()
{
    ++terminateCalls;
    return pmNoError;
}

int FakeMidiBackend::countDevices()
{
    // The default of -1000 falls through to the real count; for example, a countResult of -1 is
    // returned as is, so a failing count can be faked.
    if (countResult >= -999)
        return countResult;
    std::lock_guard<std::mutex> hold(mutex);
    return static_cast<int>(devices.size());
}

const PmDeviceInfo* FakeMidiBackend::deviceInfo(PmDeviceID id)
{
    std::lock_guard<std::mutex> hold(mutex);
    if (id < 0 || id >= static_cast<int>(devices.size()))
        return nullptr;
    return &devices[static_cast<size_t>(id)]->info;
}

PmError FakeMidiBackend::openInput(PortMidiStream** stream, PmDeviceID id)
{
    std::lock_guard<std::mutex> hold(mutex);
    if (id < 0 || id >= static_cast<int>(devices.size()))
        return pmInvalidDeviceId;
    Device& device = *devices[static_cast<size_t>(id)];
    // Output devices and devices already open are refused, so each device has at most one open
    // stream.
    if (!device.info.input || device.info.opened)
        return pmInvalidDeviceId;
    if (device.failsToOpen)
        return pmHostError;
    auto opened = std::make_unique<Stream>();
    opened->device = id;
    *stream = opened.get();
    streams.push_back(std::move(opened));
    device.info.opened = 1;
    return pmNoError;
}

PmError FakeMidiBackend::setFilter(PortMidiStream* stream, int32_t filters)
{
    std::lock_guard<std::mutex> hold(mutex);
    static_cast<Stream*>(stream)->filters = filters;
    return pmNoError;
}

PmError FakeMidiBackend::setChannelMask(PortMidiStream* stream, int mask)
{
    std::lock_guard<std::mutex> hold(mutex);
    static_cast<Stream*>(stream)->channelMask = mask;
    return pmNoError;
}

PmError FakeMidiBackend::poll(PortMidiStream* handle)
{
    std::lock_guard<std::mutex> hold(mutex);
    auto* stream = static_cast<Stream*>(handle);
    if (stream->closed) {
        ++closedStreamUses;
        return pmBadPtr;
    }
    // Reports data while an overflow is still due, even when no event is pending.
    return (stream->pending.empty() && stream->overflowsToReport == 0) ? pmNoError : pmGotData;
}

int FakeMidiBackend::read(PortMidiStream* handle, PmEvent* events, int32_t length)
{
    std::lock_guard<std::mutex> hold(mutex);
    auto* stream = static_cast<Stream*>(handle);
    if (stream->closed) {
        ++closedStreamUses;
        return pmBadPtr;
    }
    // A due overflow is reported first and consumes the whole read; events come on later reads.
    if (stream->overflowsToReport > 0) {
        --stream->overflowsToReport;
        return pmBufferOverflow;
    }
    int count = 0;
    // Copies in arrival order up to length; for example, with 3 pending and a length of 2 it
    // returns 2 and leaves 1.
    while (count < length && !stream->pending.empty()) {
        events[count++] = stream->pending.front();
        stream->pending.pop_front();
    }
    return count;
}

PmError FakeMidiBackend::close(PortMidiStream* handle)
{
    std::lock_guard<std::mutex> hold(mutex);
    auto* stream = static_cast<Stream*>(handle);
    if (stream->closed)
        return pmBadPtr;
    // Only flags the stream, so a second close returns pmBadPtr and later polls and reads are
    // counted rather than crashing.
    stream->closed = true;
    devices[static_cast<size_t>(stream->device)]->info.opened = 0;
    return pmNoError;
}
