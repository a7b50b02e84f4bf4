// A scripted PortMidi below the MIDI host's seam: devices, input streams
// with messages a test pushes, and a PortTime timer that a test ticks by
// hand or runs on a thread of its own.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi/MidiBackend.h"

class FakeMidiBackend : public MidiBackend {
public:
    struct Stream {
        int device = -1;
        std::deque<PmEvent> pending;
        int32_t filters = 0;
        int channelMask = 0xFFFF;
        bool closed = false;
        int overflowsToReport = 0;   // reads that answer pmBufferOverflow first
    };

    ~FakeMidiBackend() override;

    // Adds a device; returns its id.
    int addDevice(const std::string& name, bool input, bool failsToOpen = false);
    // Queues a message on the open stream of `device` (dropped when none,
    // or when the stream's filters drop it, as PortMidi does on arrival).
    void push(int device, PmMessage message, PmTimestamp timestamp = 0);
    // Makes the next read of `device`'s stream answer pmBufferOverflow.
    void overflow(int device);
    // Runs the timer callback once on the calling thread, as PortTime would.
    void tick();
    // From now on startTimer runs the callback on a thread every millisecond.
    void useTimerThread() { threaded = true; }

    // The stream opened for `device` last; null when none is open.
    Stream* openStream(int device);
    int openStreamCount();

    std::atomic<int> countResult{-1000};   // set >= -999 to override Pm_CountDevices
    PmError initializeResult = pmNoError;
    bool timerStarts = true;
    int timerResolution = 0;
    std::atomic<bool> timerRunning{false};
    int initializeCalls = 0;
    int terminateCalls = 0;
    std::atomic<int> closedStreamUses{0};   // polls or reads of a closed stream

    bool startTimer(int resolutionMs, PtCallback* callback, void* userData) override;
    void stopTimer() override;
    PmError initialize() override;
    PmError terminate() override;
    int countDevices() override;
    const PmDeviceInfo* deviceInfo(PmDeviceID id) override;
    PmError openInput(PortMidiStream** stream, PmDeviceID id) override;
    PmError setFilter(PortMidiStream* stream, int32_t filters) override;
    PmError setChannelMask(PortMidiStream* stream, int mask) override;
    PmError poll(PortMidiStream* stream) override;
    int read(PortMidiStream* stream, PmEvent* events, int32_t length) override;
    PmError close(PortMidiStream* stream) override;

private:
    struct Device {
        std::string name;
        PmDeviceInfo info;
        bool failsToOpen;
    };

    std::mutex mutex;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::unique_ptr<Stream>> streams;   // never freed: a late use is seen, not a crash
    PtCallback* callback = nullptr;
    void* userData = nullptr;
    bool threaded = false;
    std::atomic<bool> timerStop{false};
    std::thread timerThread;
};
