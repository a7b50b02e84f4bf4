// A relay for audio host tests: writes a known level into each buffer (or
// nothing) and remembers what the host asked of it.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/audio/CWorkThread.h"

class TestRenderer : public CWorkThread {
public:
    // Level written to buffer k: (k + 1) / 64, so each channel is told apart.
    static float levelOf(int k) { return static_cast<float>(k + 1) / 64.0f; }

    explicit TestRenderer(bool writes = true) : writes(writes) {}

    bool render(float** outputs, void*, int frames, int channels, int64_t) override
    {
        if (writes)
            for (int k = 0; k < 16; ++k)
                for (int i = 0; i < frames; ++i)
                    outputs[k][i] = levelOf(k);
        lastFrames = frames;
        lastChannels = channels;
        if (frames > largestFrames)
            largestFrames = frames;
        calls.fetch_add(1);
        return true;
    }

    bool waitForCalls(int count, double seconds) const;

    const bool writes;
    std::atomic<int> calls{0};
    std::atomic<int> lastFrames{0};
    std::atomic<int> largestFrames{0};
    std::atomic<int> lastChannels{-1};
};

inline bool TestRenderer::waitForCalls(int count, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (calls.load() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
