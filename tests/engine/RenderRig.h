// A small rig for driving the engine's block render with real test drummer
// plug-ins: the engine, 16 output buffers pre-filled with a sentinel, level
// listeners that record what they are told, and helpers for the timeline of
// several blocks.
#pragma once

#include "common/TestPlugins.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace renderrig {

// What a buffer holds where the render has not written.
constexpr float kSentinel = 777.0f;

struct Levels {
    float left;
    float right;
    bool operator==(const Levels&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Levels& l)
{
    return out << "(" << l.left << ", " << l.right << ")";
}

class RecordingMixer : public MixerListener {
public:
    void setLevel(int channel, float peakLeft, float peakRight) override
    {
        reports[channel] = {peakLeft, peakRight};
        ++calls;
    }
    std::map<int, Levels> reports;  // last report per channel
    int calls = 0;
};

class RecordingChannelMixer : public VellmarkMixerListener {
public:
    void setLevel(int slot, int outputChannel, float peakLeft, float peakRight) override
    {
        reports[{slot, outputChannel}] = {peakLeft, peakRight};
        ++calls;
    }
    std::map<std::pair<int, int>, Levels> reports;
    int calls = 0;
};

class Rig {
public:
    Rig()
    {
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) {
            buffers[c].assign(tandorhost::kMaxFrames, kSentinel);
            outputs[c] = buffers[c].data();
        }
        host.setMixerListener(&mixer);
        host.vellmarkListener.store(&channelMixer);
    }

    // Loads a test drummer bundle into `slot` with a constant signal.
    testdrummer::TestDrummerControl& addDrummer(const std::string& bundle, int slot)
    {
        auto plugin = std::make_unique<testplugins::TestPlugin>(bundle, &HostCallback);
        EXPECT_TRUE(plugin->ok()) << plugin->error();
        testdrummer::TestDrummerControl* control = plugin->control();
        control->signal.store(testdrummer::kSignalConstant);
        EXPECT_TRUE(host.setEffect(plugin->effect(), slot));
        plugins.push_back(std::move(plugin));
        return *control;
    }

    void enablePairs(std::initializer_list<int> pairs)
    {
        for (int c = 0; c < tandorhost::kOutputChannels; ++c)
            host.outputEnabled[c].store(0);
        for (int p : pairs) {
            host.outputEnabled[2 * p].store(1);
            host.outputEnabled[2 * p + 1].store(1);
        }
    }

    void render(int frames) { host.renderBlock(outputs.data(), nullptr, frames, 0); }

    // Renders one block that reports the drummer and master levels.
    void renderReporting(int frames)
    {
        host.meterCounter = 4096;
        render(frames);
    }

    // Plug-ins are closed after the engine has let go of them (declared first).
    std::vector<std::unique_ptr<testplugins::TestPlugin>> plugins;
    tandorhost host;
    std::array<std::vector<float>, tandorhost::kOutputChannels> buffers;
    std::array<float*, tandorhost::kOutputChannels> outputs{};
    RecordingMixer mixer;
    RecordingChannelMixer channelMixer;
};

// A click sound whose sample n is base + step × n, so a heard value tells
// which sample was read.
inline std::unique_ptr<ClickSample> rampClick(const std::string& name, int length, float base, float step)
{
    std::vector<float> samples(length);
    for (int n = 0; n < length; ++n)
        samples[n] = base + step * static_cast<float>(n);
    return std::make_unique<ClickSample>(std::move(samples), name);
}

}  // namespace renderrig
