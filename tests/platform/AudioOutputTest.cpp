// Proof that the machine has real audio for the engine's tests: a PortAudio
// output stream on the JACK server (its dummy driver in CI) gets callbacks.
#include "platform/QuietAudioLibraries.h"

#include <gtest/gtest.h>
#include <portaudiocpp/PortAudioCpp.hxx>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kOutputs = 16;

struct CallbackCounter {
    int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags) {
        auto** channels = static_cast<float**>(output);
        for (int c = 0; c < kOutputs; ++c) {
            std::memset(channels[c], 0, frames * sizeof(float));
        }
        framesSeen.fetch_add(static_cast<long>(frames), std::memory_order_relaxed);
        calls.fetch_add(1, std::memory_order_release);
        return paContinue;
    }
    std::atomic<int> calls{0};
    std::atomic<long> framesSeen{0};
};

portaudio::Device* findDevice(const std::string& hostApiName, const std::string& deviceName) {
    portaudio::System& system = portaudio::System::instance();
    for (auto api = system.hostApisBegin(); api != system.hostApisEnd(); ++api) {
        if (api->name() != hostApiName) {
            continue;
        }
        for (auto device = api->devicesBegin(); device != api->devicesEnd(); ++device) {
            if (device->name() == deviceName) {
                return &*device;
            }
        }
    }
    return nullptr;
}

}  // namespace

TEST(AudioOutput, JackStreamOfSixteenNonInterleavedChannelsGetsCallbacks) {
    SilenceAudioLibraryChatter();
    try {
        portaudio::AutoSystem autoSystem;
        portaudio::Device* device = findDevice("JACK Audio Connection Kit", "system");
        ASSERT_NE(device, nullptr) << "no JACK device \"system\": is a JACK server running?";
        ASSERT_GE(device->maxOutputChannels(), kOutputs);

        portaudio::DirectionSpecificStreamParameters outputs(*device, kOutputs, portaudio::FLOAT32, false,
                                                             device->defaultLowOutputLatency(), nullptr);
        portaudio::StreamParameters parameters(portaudio::DirectionSpecificStreamParameters::null(), outputs,
                                               44100.0, 256, paClipOff);
        CallbackCounter counter;
        portaudio::MemFunCallbackStream<CallbackCounter> stream(parameters, counter, &CallbackCounter::callback);
        stream.start();
        // Not a speed check: only a bound on how long to wait for proof of life.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (counter.calls.load(std::memory_order_acquire) < 20 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stream.stop();
        stream.close();
        EXPECT_GE(counter.calls.load(), 20);
        EXPECT_GE(counter.framesSeen.load(), 20L * 256);
    } catch (const std::exception& e) {
        FAIL() << "PortAudio: " << e.what();
    }
}
