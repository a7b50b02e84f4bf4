// A JACK client of the test that records what left the program: it reads
// the dummy driver's monitor ports (system:monitor_1..N), which carry
// whatever was written to the matching playback ports.
//
// On a busy machine JACK runs late now and then: a client that misses its
// cycle leaves stale or silent samples in that cycle, and the monitor may be
// skipped itself. Samples are therefore stored at their place in JACK's own
// frame time (a skipped cycle leaves a hole, never a shift), and every xrun
// and every hole is marked, so that a test can judge only clean stretches.
#pragma once

#include <atomic>
#include <memory>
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
    // Records stretches of `count` frames from now on until one of them saw
    // no xrun and no skipped cycle, and gives its bounds; false when none did
    // within `seconds` or within the capacity.
    bool waitForCleanFrames(size_t count, double seconds, size_t& from, size_t& to) const;
    // Whether the server plays the connection from output port `source` to
    // input port `destination` now: a connection takes effect at the
    // server's next graph change, which a busy server can put off for
    // seconds. Until then the dummy driver's monitor port of a playback
    // port that nothing feeds keeps what it carried last.
    bool connectionInEffect(const std::string& source, const std::string& destination) const;
    // Xruns and skipped cycles marked so far.
    size_t marked() const { return markCount.load(); }
    // True when no xrun or skipped cycle was marked near [from, to).
    bool clean(size_t from, size_t to) const;
    // Channel `k`'s recorded samples, frames() of them.
    const float* channel(int k) const { return data[static_cast<size_t>(k)].data(); }

    // Largest magnitude on channel k in frames [from, to); NaN when any
    // sample there is not finite.
    float peak(int k, size_t from, size_t to) const;

private:
    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);
    void mark(size_t at);

    jack_client_t* client = nullptr;
    int channelCount;
    size_t period = 4096;             // frames of one cycle, read at connection
    std::vector<jack_port_t*> ports;
    std::vector<std::vector<float>> data;
    std::atomic<size_t> recorded{0};
    std::atomic<bool> ready{false};   // set once every port is connected
    // Owned by the process callback: JACK frame time of the first cycle.
    bool started = false;
    jack_nframes_t origin = 0;
    // One flag per period of the recording (and one for whatever lies
    // beyond it), set where an xrun or a hole was: sized at connection, so
    // that the process thread never allocates and no number of marks is too
    // many to tell where they were. The process and notification threads set.
    std::unique_ptr<std::atomic<bool>[]> spoiled;
    size_t spoiledCount = 0;
    std::atomic<size_t> markCount{0};
};
