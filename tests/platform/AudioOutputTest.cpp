// Proof that the machine has real audio for the engine's tests: a JACK
// client on the server (its dummy driver in CI) with 16 output ports gets
// process calls. Ports are registered before activation and the client is
// deactivated before it closes, as the program's own client does.
#include "platform/QuietAudioLibraries.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kOutputs = 16;

struct Counter {
    jack_port_t* ports[kOutputs] = {};
    std::atomic<int> calls{0};
    std::atomic<long> framesSeen{0};

    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Counter*>(arg);
        for (jack_port_t* port : self->ports)
            std::memset(jack_port_get_buffer(port, frames), 0, frames * sizeof(float));
        self->framesSeen.fetch_add(static_cast<long>(frames), std::memory_order_relaxed);
        self->calls.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

}  // namespace

TEST(AudioOutput, JackClientWithSixteenOutputPortsGetsProcessCalls)
{
    SilenceAudioLibraryChatter();
    jack_status_t status;
    jack_client_t* client = jack_client_open("tandor-audio-output-test", JackNoStartServer, &status);
    ASSERT_NE(client, nullptr) << "no JACK server answers: is one running?";
    Counter counter;
    for (int k = 0; k < kOutputs; ++k) {
        const std::string name = "out_" + std::to_string(k + 1);
        counter.ports[k] = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ASSERT_NE(counter.ports[k], nullptr) << name;
    }
    ASSERT_EQ(jack_set_process_callback(client, &Counter::process, &counter), 0);
    ASSERT_EQ(jack_activate(client), 0);
    const char** playback = jack_get_ports(client, "^system:playback_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    ASSERT_NE(playback, nullptr);
    int connected = 0;
    for (int k = 0; k < kOutputs && playback[k]; ++k)
        connected += jack_connect(client, jack_port_name(counter.ports[k]), playback[k]) == 0 ? 1 : 0;
    jack_free(playback);
    EXPECT_EQ(connected, kOutputs);

    // Not a speed check: only a bound on how long to wait for proof of life.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter.calls.load(std::memory_order_acquire) < 20 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const jack_nframes_t period = jack_get_buffer_size(client);
    EXPECT_EQ(jack_deactivate(client), 0);
    EXPECT_EQ(jack_client_close(client), 0);
    EXPECT_GE(counter.calls.load(), 20);
    EXPECT_GE(counter.framesSeen.load(), 20L * static_cast<long>(period));
}
