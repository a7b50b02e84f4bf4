// A test drummer played through the whole output road: engine block render,
// render relay, audio output host, its JACK client, a JACK dummy server;
// the samples are read back from the server's monitor ports.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "JackMonitor.h"
#include "JackTestServer.h"
#include "LogCapture.h"
#include "Watchdog.h"
#include "common/TestPlugins.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/HostCallback.h"
#include "engine/audio/TandorWorkThread.h"
#include "engine/host/tandorHost.h"

#include <vector>

namespace {

// Under ctest's time-out of 180 s, so that a hang says where it stood.
constexpr int kWatchdogSeconds = 170;

// What leaves the device's 16 channels while `bundle` plays in slot 0 for
// about a second, after `setup` on the engine: each channel's peak and last
// sample, and the blocks the drummer processed meanwhile.
struct Heard {
    std::vector<float> peak, last;
    int processCalls = 0;
};

Heard playForASecond(const char* bundle, const std::function<void(tandorhost&)>& setup)
{
    Heard out;
    JackTestServer server(16);
    EXPECT_TRUE(server.started());
    JackMonitor monitor(server.name(), 16, 30 * 44100);
    EXPECT_TRUE(monitor.connected());
    if (!server.started() || !monitor.connected())
        return out;
    tandorhost engine;
    testplugins::TestPlugin drummer(bundle, &HostCallback);
    EXPECT_TRUE(drummer.ok()) << drummer.error();
    EXPECT_TRUE(engine.setEffect(drummer.effect(), 0));
    setup(engine);
    TandorWorkThread relay(&engine);
    std::unique_ptr<AudioHost> audio;
    {
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        audio = std::make_unique<AudioHost>();
    }
    audio->setRenderer(&relay);
    EXPECT_TRUE(audio->openNewDev("JACK Audio Connection Kit", "system", "", 256, -1, 0));
    const int callsBefore = drummer.control()->processCalls.load();
    // A second of blocks, then a stretch JACK played without running late
    // (a late cycle on a busy machine leaves silence in the recording).
    size_t from = 0, to = 0;
    const bool heard = monitor.waitForFrames(monitor.frames() + 44100, 30.0) &&
                       monitor.waitForCleanFrames(44100 / 4, 60.0, from, to);
    audio->unloadDriver();
    audio.reset();
    engine.removeEffect(0);
    EXPECT_TRUE(heard);
    if (!heard)
        return out;
    out.processCalls = drummer.control()->processCalls.load() - callsBefore;
    for (int k = 0; k < 16; ++k) {
        out.peak.push_back(monitor.peak(k, from, to));
        out.last.push_back(monitor.channel(k)[to - 1]);
    }
    return out;
}

// A one-output drummer through its per-channel mixer: its one strip is all
// of it, at the pan law's centre (half on each side), and its mute silences
// it; no hidden second copy plays beside it.
TEST(PlayThrough, OneOutputDrummersStripIsAllOfIt)
{
    Watchdog watchdog(kWatchdogSeconds);
    watchdog.at("the drummer at the centre");
    const Heard centre = playForASecond("TestDrummer1.vst", [](tandorhost& e) { e.enableChannelMixer(0); });
    ASSERT_EQ(centre.peak.size(), 16u);
    // The drummer writes 1/32 on its output.
    EXPECT_EQ(centre.peak[0], 1.0f / 64.0f);
    EXPECT_EQ(centre.peak[1], 1.0f / 64.0f);
    EXPECT_EQ(centre.last[0], 1.0f / 64.0f);
    watchdog.at("the drummer muted");
    const Heard muted = playForASecond("TestDrummer1.vst", [](tandorhost& e) {
        e.enableChannelMixer(0);
        e.setChannelMute(0, 0, true, false);
    });
    ASSERT_EQ(muted.peak.size(), 16u);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(muted.peak[k], 0.0f) << "channel " << k;
}

TEST(PlayThrough, TestDrummerIsHeardOnTheDeviceForASecond)
{
    Watchdog watchdog(kWatchdogSeconds);
    LogCapture log;
    const Heard heard = playForASecond("TestDrummer2.vst", [](tandorhost&) {});
    ASSERT_EQ(heard.peak.size(), 16u);

    // About a second of blocks reached the drummer, none of them failed.
    EXPECT_GT(heard.processCalls, 100);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("Serious error"), std::string::npos) << line;

    // The drummer writes (c + 1) / 32 on output c; pair 0 is the only one
    // enabled, in the engine and in the audio host alike.
    EXPECT_FLOAT_EQ(heard.peak[0], 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(heard.peak[1], 2.0f / 32.0f);
    EXPECT_FLOAT_EQ(heard.last[0], 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(heard.last[1], 2.0f / 32.0f);
    for (int k = 2; k < 16; ++k)
        EXPECT_EQ(heard.peak[k], 0.0f) << "channel " << k;
}

}  // namespace
