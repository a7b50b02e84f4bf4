/*
 * Implements the recording client. The constructor sets up ports, callbacks and connections. The
 * real-time process callback copies each cycle into buffers allocated beforehand, notes rate
 * changes and gaps through note(), and publishes the frame count last. Readers on other threads
 * poll frames(), rateAt(), waitForRate() and whole(), which scan the fixed event array up to
 * eventCount; a stretch counts as whole only when no mark lies near it and no rate change lies
 * inside it.
 */
#include "common/JackPortRecorder.h"

#include <algorithm>
#include <chrono>
#include <thread>

// Every channel's buffer is allocated in full here, so the process callback never allocates. On
// any failure `failure` is set and `ready` stays false; the destructor still closes a client that
// was opened.
JackPortRecorder::JackPortRecorder(const std::vector<std::string>& sources, size_t capacityFrames)
    : data(sources.size(), std::vector<float>(capacityFrames, 0.0f))
{
    jack_status_t status;
    client = jack_client_open("tandor-recorder", JackNoStartServer, &status);
    if (!client) {
        failure = "no JACK server answered (status " + std::to_string(status) + ")";
        return;
    }
    for (size_t k = 0; k < sources.size(); ++k) {
        const std::string name = "in_" + std::to_string(k + 1);
        // Ports are registered before jack_activate: the client's name begins with "tandor", so
        // the call-order check linked into tests fails a port registered while active.
        jack_port_t* port = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!port) {
            failure = "could not register " + name;
            return;
        }
        ports.push_back(port);
    }
    // Callbacks are set before activation, since JACK accepts them only on an inactive client.
    jack_set_process_callback(client, &JackPortRecorder::process, this);
    jack_set_xrun_callback(client, &JackPortRecorder::xrun, this);
    if (jack_activate(client) != 0) {
        failure = "could not activate";
        return;
    }
    // Connecting needs an active client, so this comes after jack_activate.
    for (size_t k = 0; k < sources.size(); ++k) {
        if (jack_connect(client, sources[k].c_str(), jack_port_name(ports[k])) != 0) {
            failure = "could not connect " + sources[k];
            return;
        }
    }
    ready = true;
}

JackPortRecorder::~JackPortRecorder()
{
    if (client) {
        // Deactivating first stops the callbacks before the buffers they write are freed, and the
        // close then does not happen while active.
        jack_deactivate(client);
        jack_client_close(client);
    }
}

int JackPortRecorder::process(jack_nframes_t frames, void* self)
{
    auto* recorder = static_cast<JackPortRecorder*>(self);
    // Cycles before every connection is made would record silence.
    if (!recorder->ready.load(std::memory_order_acquire))
        return 0;
    // Only this callback writes `recorded`, so a relaxed read is enough here.
    const size_t at = recorder->recorded.load(std::memory_order_relaxed);
    const int rate = static_cast<int>(jack_get_sample_rate(recorder->client));
    // lastRate starts at 0, so the first cycle notes its rate at its first frame.
    if (rate != recorder->lastRate) {
        recorder->note(at, rate);
        recorder->lastRate = rate;
    }
    const jack_nframes_t now = jack_last_frame_time(recorder->client);
    // Example: a 256-frame cycle at frame time 1000 expects the next at 1256; one at 1512 means a
    // cycle passed without this client.
    if (recorder->started && now != recorder->nextFrameTime)
        recorder->note(at, 0);   // the graph ran cycles this client missed
    recorder->started = true;
    recorder->nextFrameTime = now + frames;
    if (frames > recorder->longestCycle.load(std::memory_order_relaxed))
        recorder->longestCycle.store(frames, std::memory_order_relaxed);

    const size_t capacity = recorder->data.empty() ? 0 : recorder->data[0].size();
    // Once the buffers are full nothing more is copied: with capacity 1000 and at 900, a 256-frame
    // cycle copies 100 frames and later cycles copy 0.
    const size_t count = std::min<size_t>(frames, capacity - at);
    for (size_t k = 0; k < recorder->ports.size(); ++k) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(recorder->ports[k], frames));
        std::copy_n(in, count, recorder->data[k].data() + at);
    }
    // Stored with release after the copies, so a reader that sees the new count also sees its
    // samples.
    recorder->recorded.store(at + count, std::memory_order_release);
    return 0;
}

int JackPortRecorder::xrun(void* self)
{
    auto* recorder = static_cast<JackPortRecorder*>(self);
    // Called outside the process thread; the mark goes at the count of frames recorded so far.
    recorder->note(recorder->frames(), 0);
    return 0;
}

void JackPortRecorder::note(size_t at, int rate)
{
    if (rate == 0)
        markCount.fetch_add(1);
    // The slot is reserved atomically, so the two threads never share one. Past 4096 events the
    // event is dropped, but eventCount still rises, and whole() reads that as events lost.
    const size_t index = eventCount.fetch_add(1);
    if (index >= events.size())
        return;
    // `at` is written before the release store of `rate`, so a reader that acquires the rate also
    // sees its frame.
    events[index].at.store(at, std::memory_order_relaxed);
    events[index].rate.store(rate, std::memory_order_release);
}

int JackPortRecorder::rateAt(size_t at) const
{
    // The last rate event at or before `at` wins, since events come in frame order. Example: (0,
    // 48000) and (9000, 44100) give 48000 for frame 7000 and 44100 for frame 9000.
    int rate = 0;
    const size_t count = std::min(eventCount.load(), events.size());
    for (size_t i = 0; i < count; ++i) {
        const int r = events[i].rate.load(std::memory_order_acquire);
        if (r != 0 && events[i].at.load(std::memory_order_relaxed) <= at)
            rate = r;
    }
    return rate;
}

bool JackPortRecorder::waitForRate(int rate, double seconds, size_t& at) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls every 5 ms, and checks the events at least once even when `seconds` is 0.
    for (;;) {
        const size_t count = std::min(eventCount.load(), events.size());
        for (size_t i = 0; i < count; ++i) {
            if (events[i].rate.load(std::memory_order_acquire) == rate) {
                at = events[i].at.load(std::memory_order_relaxed);
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool JackPortRecorder::whole(size_t from, size_t to) const
{
    if (eventCount.load() > events.size())
        return false;   // too many to tell where they were
    // An xrun is told a little after the cycle it spoiled.
    const size_t margin = 4 * longestCycle.load();
    // Example: longestCycle 256 gives a 1024-frame margin. For [10000, 20000) a mark at 9000
    // spoils it (9000 + 1024 ≥ 10000), and one at 8900 does not. A rate change spoils the stretch
    // only strictly inside it, since a change at `from` sets the rate for the whole stretch.
    const size_t count = eventCount.load();
    for (size_t i = 0; i < count; ++i) {
        const size_t at = events[i].at.load(std::memory_order_relaxed);
        const int rate = events[i].rate.load(std::memory_order_acquire);
        if (rate == 0 && at + margin >= from && at <= to + margin)
            return false;
        if (rate != 0 && at > from && at < to)
            return false;
    }
    return true;
}

bool JackPortRecorder::waitForFrames(size_t count, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls every 5 ms; returns false only once the deadline has passed with fewer frames
    // recorded.
    while (frames() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<std::string> JackPortRecorder::connectionsOf(const std::string& port) const
{
    std::vector<std::string> names;
    if (!client)
        return names;
    jack_port_t* handle = jack_port_by_name(client, port.c_str());
    if (!handle)
        return names;
    // JACK returns a NULL-terminated array, or null when the port has no connections; the array is
    // released with jack_free.
    if (const char** connections = jack_port_get_all_connections(client, handle)) {
        for (const char** c = connections; *c; ++c)
            names.emplace_back(*c);
        jack_free(connections);
    }
    return names;
}
