#include "engine/midi/MidiHost.h"

#include <array>
#include <cstring>

#include <wx/log.h>

#include "engine/midi/PortMidiBackend.h"
#include "engine/host/tandorHost.h"

std::atomic<tandorhost*> MidiHost::receiver{nullptr};

MidiHost::MidiHost() : MidiHost(PortMidiBackend::instance()) {}

MidiHost::MidiHost(MidiBackend& backend) : backend(backend)
{
    receiver = nullptr;
}

MidiHost::~MidiHost()
{
    backend.stopTimer();
    if (active)
        close();
}

void MidiHost::setHost(tandorhost* host)
{
    if (!host) {
        wxLogError("MidiHost: Could not set host");
        return;
    }
    receiver = host;
}

bool MidiHost::init()
{
    if (!backend.startTimer(kTimerResolutionMs, &MidiHost::timerCallback, this))
        return false;
    try {
        if (backend.initialize() != pmNoError) {
            wxLogError("MidiHost: could not initialize!");
            return false;
        }
    } catch (...) {
    }
    return true;
}

int MidiHost::getDeviceCount()
{
    return backend.countDevices();
}

int MidiHost::getInputNames(char** names, int length)
{
    const int count = backend.countDevices();
    if (count < 0 || length < 0)
        return 0;
    int copied = 0;
    for (int id = 0; id < count; ++id) {
        const PmDeviceInfo* info = backend.deviceInfo(id);
        if (!info || !info->input)
            continue;
        const char* name = info->name ? info->name : "";
        std::strncpy(names[copied], name, static_cast<size_t>(length));
        names[copied][length] = '\0';
        ++copied;
    }
    return copied;
}

bool MidiHost::Open(int id)
{
    std::lock_guard<std::mutex> hold(streamLock);
    return openInput(id);
}

bool MidiHost::openInput(int id)
{
    if (!backend.deviceInfo(id)) {
        wxLogError("MidiHost: Could not open input device (%i).", id);
        return false;
    }
    if (streams.size() >= static_cast<size_t>(kMaxInputs))
        return false;
    PortMidiStream* stream = nullptr;
    if (backend.openInput(&stream, id) != pmNoError || !stream)
        return false;
    // Drum plug-ins want notes: system exclusive dumps and the active-sensing
    // heartbeat would only crowd PortMidi's buffer.
    backend.setFilter(stream, PM_FILT_ACTIVE | PM_FILT_SYSEX);
    streams.push_back(stream);
    return true;
}

void MidiHost::closeStreams()
{
    for (PortMidiStream* stream : streams)
        backend.close(stream);
    streams.clear();
    openedInputs.Clear();
}

bool MidiHost::openNewDevice(const wxArrayInt& ordinals)
{
    // Clear first: the poll stops reading before any stream goes.
    active = false;
    std::lock_guard<std::mutex> hold(streamLock);
    closeStreams();

    const int count = backend.countDevices();
    if (count < 0) {
        wxLogError("MidiHost: Pa_CountDevices returned 0x%x", count);
        return false;
    }
    for (int ordinal : ordinals) {
        if (ordinal < 0)
            ordinal = 0;
        // An input beyond the 16th could carry no input index the engine's
        // masks accept, and the 18th would pass as the host's own events.
        if (streams.size() >= static_cast<size_t>(kMaxInputs))
            break;
        int inputs = 0;
        for (int id = 0; id < count; ++id) {
            const PmDeviceInfo* info = backend.deviceInfo(id);
            if (!info || !info->input)
                continue;
            if (inputs++ != ordinal)
                continue;
            if (openInput(id)) {
                openedInputs.Add(ordinal);
                break;
            }
            if (backend.deviceInfo(id)->opened)
                continue;
            // Nothing stays open behind a failed request.
            closeStreams();
            return false;
        }
    }
    if (openedInputs.IsEmpty()) {
        wxLogError("MidiHost: could not open MIDI device");
        return false;
    }
    active = true;
    return true;
}

bool MidiHost::openDevicesByName(wxArrayString& names)
{
    const int count = backend.countDevices();
    if (count <= 0)
        return false;
    wxArrayInt ordinals;
    for (size_t n = 0; n < names.GetCount();) {
        const std::string wanted = names[n].utf8_string();
        int inputs = 0;
        int found = -1;
        for (int id = 0; id < count && found < 0; ++id) {
            const PmDeviceInfo* info = backend.deviceInfo(id);
            if (!info || !info->input)
                continue;
            if (info->name && wanted == info->name)
                found = inputs;
            ++inputs;
        }
        if (found < 0) {
            names.RemoveAt(n);
            continue;
        }
        ordinals.Add(found);
        ++n;
    }
    return openNewDevice(ordinals);
}

void MidiHost::poll()
{
    if (!active.load(std::memory_order_acquire))
        return;
    // Read with the list held, handed on after: the GUI thread waits on
    // the list (MIDI Devices...) only while the streams are read, never
    // while the engine takes the events. A tick that finds the list being
    // changed is skipped (the GUI is never waited for), and the messages
    // wait in PortMidi's buffer for the next one.
    struct Read {
        PmEvent event;
        int position;
    };
    std::array<Read, kReadsPerHold> reads;
    size_t position = 0;
    bool drained = false;
    while (!drained) {
        int count = 0;
        {
            std::unique_lock<std::mutex> hold(streamLock, std::try_to_lock);
            if (!hold.owns_lock() || !active.load(std::memory_order_acquire))
                return;
            drained = true;
            for (; position < streams.size(); ++position) {
                PortMidiStream* stream = streams[position];
                while (count < kReadsPerHold && backend.poll(stream) == 1) {
                    Read& read = reads[static_cast<size_t>(count)];
                    const int result = backend.read(stream, &read.event, 1);
                    if (result == 1) {
                        read.position = static_cast<int>(position);
                        ++count;
                    } else if (result != pmBufferOverflow) {
                        break;  // an error that reading again would only repeat
                    }
                }
                if (count == kReadsPerHold) {
                    // More may wait: hand these on, then read on here.
                    drained = false;
                    break;
                }
            }
        }
        for (int k = 0; k < count; ++k) {
            const Read& read = reads[static_cast<size_t>(k)];
            onMidiInput(kPollTag, this, static_cast<int64_t>(read.event.message),
                        static_cast<int64_t>(read.event.timestamp), read.position);
        }
    }
}

void MidiHost::timerCallback(PtTimestamp, void* userData)
{
    if (userData)
        static_cast<MidiHost*>(userData)->poll();
}

void MidiHost::onMidiInput(int tag, MidiHost*, int64_t message, int64_t timestamp, int index)
{
    if (tag != kPollTag)
        return;
    MidiEvent event(static_cast<uint64_t>(message));
    event.timeStamp = static_cast<uint64_t>(timestamp);
    event.setPort(index & 0xFF);
    if (tandorhost* host = receiver.load())
        host->queueMidi(&event, 1);
}

void MidiHost::forwardEvent(MidiEvent& event)
{
    if (tandorhost* host = receiver.load())
        host->queueMidi(&event, 1);
}

void MidiHost::setChannelMask(int position, int mask)
{
    std::lock_guard<std::mutex> hold(streamLock);
    if (position >= 0 && static_cast<size_t>(position) < streams.size())
        backend.setChannelMask(streams[static_cast<size_t>(position)], mask & 0xFFFF);
}

bool MidiHost::close()
{
    if (!active)
        return true;
    try {
        // The timer thread ends before any stream closes; the lock is not
        // held here, so a poll in progress can finish.
        backend.stopTimer();
        {
            std::lock_guard<std::mutex> hold(streamLock);
            closeStreams();
        }
        backend.terminate();
        active = false;
    } catch (...) {
        return false;
    }
    return true;
}
