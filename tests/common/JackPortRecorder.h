// A JACK client of the test's own that records what some output ports of
// other clients carry (a sink's monitor ports, say), cycle after cycle, on a
// graph whose rate and period may change while it runs, as PipeWire's do.
//
// Each cycle's frames are appended in order. The recorder notes the graph's
// rate at every change and marks each place where it may have missed frames
// (an xrun, or a cycle whose frame time does not follow the last one), so a
// test judges only stretches it heard whole, at one rate.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include <jack/jack.h>

class JackPortRecorder {
public:
    // Opens a client on the default server and connects one input port to
    // each of `sources`; records up to `capacityFrames` frames of each from
    // then on. connected() tells whether all of it worked, error() why not.
    JackPortRecorder(const std::vector<std::string>& sources, size_t capacityFrames);
    ~JackPortRecorder();
    JackPortRecorder(const JackPortRecorder&) = delete;
    JackPortRecorder& operator=(const JackPortRecorder&) = delete;

    bool connected() const { return ready.load(); }
    const std::string& error() const { return failure; }

    // Frames recorded so far.
    size_t frames() const { return recorded.load(std::memory_order_acquire); }
    // Waits until at least `count` frames are recorded; false after `seconds`.
    bool waitForFrames(size_t count, double seconds) const;
    // Channel k's samples (of source k), frames() of them.
    const float* channel(int k) const { return data[static_cast<size_t>(k)].data(); }

    // The graph's rate while frame `at` was recorded; 0 before the first cycle.
    int rateAt(size_t at) const;
    // Waits until frames at `rate` are recorded; `at` is the first of them.
    bool waitForRate(int rate, double seconds, size_t& at) const;
    // Whether [from, to) was heard whole: no mark near it, one rate throughout.
    bool whole(size_t from, size_t to) const;
    // Places marked so far (xruns and missed frames).
    size_t marked() const { return markCount.load(); }

    // Names of the ports connected to `port` now.
    std::vector<std::string> connectionsOf(const std::string& port) const;

private:
    struct Event {
        std::atomic<size_t> at{0};
        std::atomic<int> rate{0};   // 0: a mark, else the rate from `at` on
    };

    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);
    void note(size_t at, int rate);

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> ports;
    std::vector<std::vector<float>> data;
    std::string failure;
    std::atomic<size_t> recorded{0};
    std::atomic<bool> ready{false};   // every source connected
    std::atomic<size_t> longestCycle{256};
    // Owned by the process callback.
    bool started = false;
    jack_nframes_t nextFrameTime = 0;
    int lastRate = 0;
    // Marks and rate changes, in the order they happened (the process and
    // notification threads add).
    std::array<Event, 4096> events{};
    std::atomic<size_t> eventCount{0};
    std::atomic<size_t> markCount{0};
};
