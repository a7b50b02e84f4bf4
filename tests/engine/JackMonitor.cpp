/*
 * Records the dummy driver's monitor ports into per-channel buffers sized once, at the place of
 * each frame in JACK time since the first recorded cycle, and flags each period an xrun or a
 * skipped cycle touched. The process callback copies samples and advances recorded. The process
 * callback and the xrun callback both call mark. clean reads the flags with a margin, and
 * waitForCleanFrames repeats waitForFrames until a stretch comes out clean. Nothing is recorded
 * until the constructor sets ready, after every port is connected.
 */
#include "JackMonitor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

JackMonitor::JackMonitor(const std::string& server, int channels, size_t capacityFrames)
    : channelCount(channels), data(static_cast<size_t>(channels), std::vector<float>(capacityFrames, 0.0f))
{
    jack_status_t status;
    int options = JackNoStartServer;
    if (!server.empty())
        options |= JackServerName;
    // On failure client stays null and ready stays false, so connected() reports false and the
    // destructor does nothing.
    client = jack_client_open("tandor-monitor", static_cast<jack_options_t>(options), &status,
                              server.empty() ? nullptr : server.c_str());
    if (!client)
        return;
    for (int k = 0; k < channels; ++k) {
        const std::string name = "in_" + std::to_string(k + 1);
        jack_port_t* port = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        // An early return leaves ready false: the process callback, if it ever runs, records
        // nothing.
        if (!port)
            return;
        ports.push_back(port);
    }
    jack_set_process_callback(client, &JackMonitor::process, this);
    jack_set_xrun_callback(client, &JackMonitor::xrun, this);
    // The max with 1 keeps the divisions by period from dividing by zero.
    period = std::max<size_t>(1, jack_get_buffer_size(client));
    // One flag per period of capacity, plus spares: a capacity of 132300 at period 256 gives 516 +
    // 2 = 518. The last flag takes every mark at or past the end.
    spoiledCount = capacityFrames / period + 2;
    spoiled = std::make_unique<std::atomic<bool>[]>(spoiledCount);
    for (size_t i = 0; i < spoiledCount; ++i)
        spoiled[i].store(false);
    if (jack_activate(client) != 0)
        return;
    for (int k = 0; k < channels; ++k) {
        const std::string source = "system:monitor_" + std::to_string(k + 1);
        if (jack_connect(client, source.c_str(), jack_port_name(ports[static_cast<size_t>(k)])) != 0)
            return;
    }
    // The first cycles after connecting may still miss the connections.
    mark(0);
    ready = true;
}

JackMonitor::~JackMonitor()
{
    if (client) {
        jack_deactivate(client);
        jack_client_close(client);
    }
}

int JackMonitor::process(jack_nframes_t frames, void* self)
{
    auto* monitor = static_cast<JackMonitor*>(self);
    // Cycles before ready are ignored, so origin becomes the first cycle after connecting.
    if (!monitor->ready.load(std::memory_order_acquire))
        return 0;
    const jack_nframes_t now = jack_last_frame_time(monitor->client);
    if (!monitor->started) {
        monitor->origin = now;
        monitor->started = true;
    }
    const size_t expected = monitor->recorded.load(std::memory_order_relaxed);
    // The 32-bit cast keeps the offset forward across a wrap of JACK's frame counter. For example,
    // with origin 1000, expected 256 and now 1512, at is 512, and mark(256) flags the period of
    // the hole.
    const size_t at = static_cast<jack_nframes_t>(now - monitor->origin);
    if (at != expected)
        monitor->mark(expected);   // a skipped cycle: its frames stay silent
    const size_t capacity = monitor->data.empty() ? 0 : monitor->data[0].size();
    // Past the capacity nothing is stored and recorded stops rising, so a wait for more frames
    // times out.
    if (at >= capacity)
        return 0;
    const size_t count = std::min<size_t>(frames, capacity - at);
    for (int k = 0; k < monitor->channelCount; ++k) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(monitor->ports[static_cast<size_t>(k)], frames));
        std::copy_n(in, count, monitor->data[static_cast<size_t>(k)].data() + at);
    }
    // The max keeps recorded from moving backward. The release store publishes the copied samples
    // to frames()' acquire load.
    monitor->recorded.store(std::max(expected, at + count), std::memory_order_release);
    return 0;
}

int JackMonitor::xrun(void* self)
{
    auto* monitor = static_cast<JackMonitor*>(self);
    // This runs on the notification thread and marks where the next cycle will land, which can be
    // after the spoiled one; clean's margin covers that.
    monitor->mark(monitor->frames());
    return 0;
}

void JackMonitor::mark(size_t at)
{
    markCount.fetch_add(1);
    // spoiled is null only if the constructor returned before allocating it, and then marks are
    // only counted.
    if (spoiled)
        spoiled[std::min(at / period, spoiledCount - 1)].store(true, std::memory_order_release);
}

bool JackMonitor::connectionInEffect(const std::string& source, const std::string& destination) const
{
    if (!client)
        return false;
    // libjack answers from the graph the server runs, not the one it is
    // about to switch to.
    const jack_port_t* port = jack_port_by_name(client, destination.c_str());
    return port && jack_port_connected_to(port, source.c_str()) > 0;
}

bool JackMonitor::clean(size_t from, size_t to) const
{
    if (!spoiled)
        return false;
    // An xrun is told a little after the cycle it spoiled: a few cycles of
    // margin on either side.
    const size_t margin = 4 * period;
    // With period 256 the margin is 1024; from 5000 and to 6000 give flags 3976/256 = 15 through
    // 7024/256 = 27.
    const size_t first = (from > margin ? from - margin : 0) / period;
    const size_t last = std::min((to + margin) / period, spoiledCount - 1);
    for (size_t i = first; i <= last; ++i)
        if (spoiled[i].load(std::memory_order_acquire))
            return false;
    return true;
}

bool JackMonitor::waitForCleanFrames(size_t count, double seconds, size_t& from, size_t& to) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const size_t capacity = data.empty() ? 0 : data[0].size();
    while (std::chrono::steady_clock::now() < deadline) {
        from = frames();
        // A stretch plus its margin past the capacity could never be recorded, so the wait gives
        // up at once.
        if (from + count + 4 * period > capacity)
            return false;
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (!waitForFrames(from + count, left))
            return false;
        to = frames();
        // Wait out the margin, so that a late xrun report is counted too.
        if (!waitForFrames(to + 4 * period, 10.0))
            return false;
        // A spoiled stretch starts a new attempt from the current frame. On false, from and to
        // hold the last attempt's bounds.
        if (clean(from, to))
            return true;
    }
    return false;
}

bool JackMonitor::waitForFrames(size_t count, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A count already reached returns true even when seconds is zero.
    while (frames() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

float JackMonitor::peak(int k, size_t from, size_t to) const
{
    const float* samples = channel(k);
    float largest = 0.0f;
    // from and to index the channel's buffer directly, so to must not pass the capacity given at
    // construction.
    for (size_t i = from; i < to; ++i) {
        // A non-finite sample has to end the scan: std::max(largest, NaN) returns largest, so the
        // NaN would otherwise be lost. An empty range gives 0.
        if (!std::isfinite(samples[i]))
            return std::numeric_limits<float>::quiet_NaN();
        largest = std::max(largest, std::fabs(samples[i]));
    }
    return largest;
}
