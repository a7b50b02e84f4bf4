// A JACK client of the test that records what left the program: it reads
// the dummy driver's monitor ports (system:monitor_1..N), which carry
// whatever was written to the matching playback ports.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <jack/jack.h>

class JackMonitor {
public:
    // Connects to `server` (empty: the default server) and records up to
    // `capacityFrames` frames of `channels` monitor ports from activation on.
    JackMonitor(const std::string& server, int channels, size_t capacityFrames);
    ~JackMonitor();
    JackMonitor(const JackMonitor&) = delete;
    JackMonitor& operator=(const JackMonitor&) = delete;

    bool connected() const { return ready.load(); }
    // Frames recorded so far.
    size_t frames() const { return recorded.load(std::memory_order_acquire); }
    // Waits until at least `count` frames are recorded; false after `seconds`.
    bool waitForFrames(size_t count, double seconds) const;
    // Channel `k`'s recorded samples, frames() of them.
    const float* channel(int k) const { return data[static_cast<size_t>(k)].data(); }

    // Largest magnitude on channel k in frames [from, to); NaN when any
    // sample there is not finite.
    float peak(int k, size_t from, size_t to) const;

private:
    static int process(jack_nframes_t frames, void* self);

    jack_client_t* client = nullptr;
    int channelCount;
    std::vector<jack_port_t*> ports;
    std::vector<std::vector<float>> data;
    std::atomic<size_t> recorded{0};
    std::atomic<bool> ready{false};   // set once every port is connected
};
