#include "engine/audio/AudioHost.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "JackMonitor.h"
#include "JackTestServer.h"
#include "LogCapture.h"
#include "TestRenderer.h"
#include "WaitFor.h"
#include "Watchdog.h"

namespace {

const char* const kJack = "JACK Audio Connection Kit";
constexpr size_t kMonitorFrames = 8 * 44100;

// What each monitored channel carried while the stream ran.
struct Played {
    std::vector<float> peaks;   // NaN marks a non-finite sample
    std::vector<float> middle;  // one sample from the middle of the window
};

// Lets the stream run for `callbacks` callbacks, then records at least
// `frames` frames of what the monitor ports carried.
Played listen(JackMonitor& monitor, TestRenderer& renderer, int channels, int callbacks = 8, size_t frames = 4096)
{
    Played played;
    const int before = renderer.calls.load();
    EXPECT_TRUE(renderer.waitForCalls(before + callbacks, 20.0));
    size_t from = 0, to = 0;
    EXPECT_TRUE(monitor.waitForCleanFrames(frames, 40.0, from, to));
    for (int k = 0; k < channels; ++k) {
        played.peaks.push_back(monitor.peak(k, from, to));
        played.middle.push_back(monitor.channel(k)[(from + to) / 2]);
    }
    return played;
}

std::vector<std::string> texts(const wxArrayString& names)
{
    std::vector<std::string> out;
    for (const auto& name : names)
        out.push_back(name.utf8_string());
    return out;
}

// A host whose PortAudio sees `server` (PortAudio picks its JACK server
// when it initialises).
std::unique_ptr<AudioHost> hostOn(const JackTestServer& server)
{
    ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
    return std::make_unique<AudioHost>();
}

class AudioHostTest : public ::testing::Test {
protected:
    // Short of the test runner's own limit, so that a hung test says so.
    Watchdog watchdog{170};
    LogCapture log;
};

// Tests that listen to what was played run on a server of their own: every
// client's output on the shared server is mixed into the same ports.
class AudioHostPlayTest : public AudioHostTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(monitor.connected());
    }

    JackTestServer server{16};
    JackMonitor monitor{server.name(), 16, kMonitorFrames};
};

TEST_F(AudioHostPlayTest, OpensJackDeviceByNameAndPlaysEnabledChannels)
{
    auto owned = hostOn(server);
    AudioHost& host = *owned;
    TestRenderer renderer;
    host.setRenderer(&renderer);
    host.channelEnabled[4] = true;
    host.channelEnabled[5] = true;

    ASSERT_TRUE(host.openNewDev(kJack, "system", "", 256, -1, 0));
    EXPECT_EQ(host.outputDeviceName, "system");
    EXPECT_EQ(host.hostApiName, kJack);
    EXPECT_EQ(host.deviceOutputChannels, 16);
    EXPECT_EQ(host.channelCount, 16);
    EXPECT_EQ(host.framesPerBuffer, 256);

    const Played played = listen(monitor, renderer, 16);
    EXPECT_EQ(renderer.lastFrames, 256);
    EXPECT_EQ(renderer.lastChannels, 16);
    EXPECT_TRUE(host.unloadDriver());

    for (int k = 0; k < 16; ++k) {
        const bool enabled = k < 2 || k == 4 || k == 5;
        const float expected = enabled ? TestRenderer::levelOf(k) : 0.0f;
        EXPECT_EQ(played.peaks[k], expected) << "channel " << k;
        EXPECT_EQ(played.middle[k], expected) << "channel " << k;
    }
    const std::vector<std::string> expectedLog = {
        "AudioHost: Creating new audio host",
        "--Opening JACK Audio Connection Kit device \"system\"--",
        "Starting new audio stream",
        "Success: Audio device started",
    };
    EXPECT_EQ(log.lines(), expectedLog);
}

// A home whose ALSA configuration has one null output, "drumnull16": with
// no sound card and PortAudio holding no JACK client, the only device.
class NullAlsaHome {
public:
    NullAlsaHome()
        : root(makeRoot()), home("HOME", root)
    {
        std::ofstream(root + "/.asoundrc") << "pcm.drumnull16 { type null }\n";
    }
    ~NullAlsaHome() { std::filesystem::remove_all(root); }

private:
    static std::string makeRoot()
    {
        char pattern[] = "/tmp/tandor-alsa-home-XXXXXX";
        const char* made = mkdtemp(pattern);
        return made ? made : "/tmp";
    }
    std::string root;
    ScopedEnv home;
};

TEST_F(AudioHostTest, EmptyNamesOpenPortAudiosDefaultOutput)
{
    NullAlsaHome alsa;
    AudioHost host;
    const std::string expected = portaudio::System::instance().defaultOutputDevice().name();
    const std::string expectedApi = portaudio::System::instance().defaultHostApi().name();
    TestRenderer renderer;
    host.setRenderer(&renderer);

    ASSERT_TRUE(host.openNewDev("", "", "", 256, -1, 0));
    EXPECT_EQ(host.outputDeviceName.utf8_string(), expected);
    EXPECT_EQ(host.hostApiName.utf8_string(), expectedApi);
    EXPECT_TRUE(renderer.waitForCalls(3, 20.0));
    EXPECT_TRUE(log.contains("--Opening  device \"\"--"));
    host.unloadDriver();
}

// An open that finds no device fails, says what it looked for and what
// there was, and leaves the running stream running, now silent on every
// channel.
TEST_F(AudioHostPlayTest, UnknownDeviceFailsCleanlyAndSilencesTheRunningStream)
{
    auto owned = hostOn(server);
    AudioHost& host = *owned;
    TestRenderer renderer;
    host.setRenderer(&renderer);
    ASSERT_TRUE(host.openNewDev(kJack, "system", "", 256, -1, 0));
    EXPECT_EQ(listen(monitor, renderer, 2).peaks[0], TestRenderer::levelOf(0));

    const struct {
        const char* api;
        const char* device;
    } misses[] = {
        {"ALSA", "system"},        // the name exists, but on another host API
        {"No Such API", "system"},
    };
    for (const auto& miss : misses) {
        SCOPED_TRACE(std::string(miss.api) + " / " + miss.device);
        log.clear();
        EXPECT_FALSE(host.openNewDev(miss.api, miss.device, "", 256, -1, 0));
        EXPECT_TRUE(host.outputDeviceName.empty());
        EXPECT_EQ(host.deviceOutputChannels, 0);
        EXPECT_EQ(host.channelCount, 0);
        ASSERT_EQ(log.lines().size(), 2u);   // the "--Opening" line and what was missing
        EXPECT_NE(log.lines()[1].find(std::string("\"") + miss.device + "\""), std::string::npos)
            << log.lines()[1];
        const Played played = listen(monitor, renderer, 16);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(played.peaks[k], 0.0f) << "channel " << k;
    }
    host.unloadDriver();
}

// A server at another rate than 44100 Hz: the stream opens at the server's
// rate, and whoever follows the rate hears of it before the first callback.
TEST_F(AudioHostTest, OpensAtTheServersOwnRateWhenItIsNot44100)
{
    // JACK's rate is the server's: the host follows it without a word.
    const struct {
        int serverRate;
    } cases[] = {{44100}, {48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverRate);
        JackTestServer server(2, c.serverRate);
        ASSERT_TRUE(server.started());
        auto host = hostOn(server);
        TestRenderer renderer;
        host->setRenderer(&renderer);
        std::vector<double> told;
        int callsWhenTold = -1;
        host->onStreamRate = [&](double rate) {
            told.push_back(rate);
            callsWhenTold = renderer.calls.load();
        };
        log.clear();

        ASSERT_TRUE(host->openNewDev(kJack, "system", "", 256, -1, 0));
        EXPECT_EQ(host->sampleRate(), c.serverRate);
        EXPECT_EQ(told, std::vector<double>{double(c.serverRate)});
        EXPECT_EQ(callsWhenTold, 0);
        EXPECT_TRUE(renderer.waitForCalls(4, 20.0));
        EXPECT_EQ(log.contains("Success: Audio device started"), true);
        EXPECT_FALSE(log.contains("Device does not run at 44100 Hz: opening at 48000 Hz"));
        host->unloadDriver();
    }
}

// The server goes away under a running stream: JACK's shutdown callback
// marks the client lost, the host lets it go at once without deactivating
// it (nothing left to answer), and a new host plays on the server started
// again under the same name.
TEST_F(AudioHostTest, ServerGoneUnderTheStreamIsLetGoAndANewHostPlaysOnTheRestartedServer)
{
    JackTestServer server(2);
    ASSERT_TRUE(server.started());
    auto host = hostOn(server);
    TestRenderer renderer;
    host->setRenderer(&renderer);
    std::atomic<bool> shutDown{false};
    host->onServerLost = [&] { shutDown = true; };
    ASSERT_TRUE(host->openNewDev(kJack, "system", "", 256, -1, 0));
    ASSERT_TRUE(renderer.waitForCalls(4, 20.0));
    EXPECT_FALSE(host->streamLost());
    EXPECT_TRUE(host->isRunning());
    EXPECT_GT(host->periodSeconds(), 0.0);

    server.kill();
    // libjack's notification thread reports the closed socket; on a starved
    // machine (the whole suite at once) it once took longer than 20 s.
    ASSERT_TRUE(waitFor([&] { return shutDown.load(); }, 60.0)) << "JACK's shutdown callback never came";
    // JACK's word, not the quiet time: lost at the first look, and closed.
    EXPECT_TRUE(host->streamLost());
    EXPECT_TRUE(log.contains("JACK server gone: client closed"));
    EXPECT_FALSE(host->isRunning());
    host->unloadDriver();
    host.reset();
    EXPECT_FALSE(AudioHost::libraryCallStuck());

    ASSERT_TRUE(server.restart());
    JackMonitor monitor(server.name(), 2, kMonitorFrames);
    ASSERT_TRUE(monitor.connected());
    auto again = hostOn(server);
    TestRenderer second;
    again->setRenderer(&second);
    ASSERT_TRUE(again->openNewDev(kJack, "system", "", 256, -1, 0));
    const Played played = listen(monitor, second, 2);
    for (int k = 0; k < 2; ++k)
        EXPECT_GT(played.peaks[k], 0.0f) << k;
    again->unloadDriver();
}

// A frozen server (SIGSTOP) answers nobody: the host sees no process call,
// counts the stream lost, and lets it go within its time limit; the call
// abandoned meanwhile ends when the server goes on (SIGCONT) or dies
// (SIGKILL), and a new host plays again. A server that dies before the close
// is JACK's own word: the client counted lost by the quiet time is closed at
// once then, without a call to the dead server. In a process of its own:
// should a libjack call stay stuck, the process could open no client again.
enum class FrozenEnd { Thaw, KillAfterClose, KillBeforeClose };

// One case per test: each waits out a frozen server more than once, and
// three in one test add up past any one test's time on a loaded machine.
class FrozenServerTest : public AudioHostTest, public ::testing::WithParamInterface<FrozenEnd> {};

TEST_P(FrozenServerTest, IsLetGoInTimeAndTheProgramPlaysAfterItGoesOnOrDies)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FrozenEnd end = GetParam();
    EXPECT_EXIT(
        {
            Watchdog bound(150);
            LogCapture closing;
            JackTestServer server(2);
            if (!server.started())
                std::exit(3);
            auto host = hostOn(server);
            TestRenderer renderer;
            host->setRenderer(&renderer);
            std::atomic<bool> shutDown{false};
            host->onServerLost = [&] { shutDown = true; };
            if (!host->openNewDev(kJack, "system", "", 256, -1, 0) || !renderer.waitForCalls(4, 20.0))
                std::exit(4);
            server.freeze();
            if (!waitFor([&] { return host->streamLost(); }, 20.0) || host->isRunning())
                std::exit(5);
            if (end == FrozenEnd::KillBeforeClose) {
                server.killHard();
                // The check left waiting ends with the server.
                if (!waitFor([&] { return shutDown.load() && !AudioHost::libraryCallStuck(); }, 30.0))
                    std::exit(11);
                closing.clear();
                host->streamLost();
                if (!closing.contains("JACK server gone: client closed"))
                    std::exit(12);
            }
            // Bounded: the close gives up after its limit.
            const auto closeStarted = std::chrono::steady_clock::now();
            host->unloadDriver();
            host.reset();
            if (std::chrono::steady_clock::now() - closeStarted > 2 * JackOutput::kCallLimit)
                std::exit(6);
            if (end != FrozenEnd::KillBeforeClose && !AudioHost::libraryCallStuck())
                std::exit(7);
            if (end == FrozenEnd::Thaw)
                server.thaw();
            else if (end == FrozenEnd::KillAfterClose)
                server.killHard();
            if (!waitFor([] { return !AudioHost::libraryCallStuck(); }, 30.0))
                std::exit(9);
            // Started again only once the old client is gone: the
            // server's probe opens clients in this process.
            if (end != FrozenEnd::Thaw && !server.restart())
                std::exit(8);
            auto again = hostOn(server);
            TestRenderer second;
            again->setRenderer(&second);
            if (!again->openNewDev(kJack, "system", "", 256, -1, 0) || !second.waitForCalls(8, 20.0))
                std::exit(10);
            again->unloadDriver();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(AudioHostTest, FrozenServerTest,
                         ::testing::Values(FrozenEnd::Thaw, FrozenEnd::KillAfterClose, FrozenEnd::KillBeforeClose),
                         [](const ::testing::TestParamInfo<FrozenEnd>& info) {
                             switch (info.param) {
                             case FrozenEnd::Thaw:
                                 return "ThawedAfterTheClose";
                             case FrozenEnd::KillAfterClose:
                                 return "KilledAfterTheClose";
                             default:
                                 return "KilledBeforeTheClose";
                             }
                         });

TEST_F(AudioHostTest, TwentyFourOutputsCarrySixteenChannelsAndSilenceTheRest)
{
    JackTestServer server(24);
    ASSERT_TRUE(server.started());
    JackMonitor monitor(server.name(), 24, kMonitorFrames);
    ASSERT_TRUE(monitor.connected());
    std::unique_ptr<AudioHost> host;
    {
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        host = std::make_unique<AudioHost>();
    }
    TestRenderer renderer;
    host->setRenderer(&renderer);
    for (auto& enabled : host->channelEnabled)
        enabled = true;

    ASSERT_TRUE(host->openNewDev(kJack, "system", "", 256, -1, 0));
    EXPECT_EQ(host->deviceOutputChannels, 24);
    EXPECT_EQ(host->channelCount, 16);
    EXPECT_EQ(host->getMaxOutputChannels(), 24);
    const Played played = listen(monitor, renderer, 24);
    host->unloadDriver();
    host.reset();

    for (int k = 0; k < 24; ++k) {
        const float expected = k < 16 ? TestRenderer::levelOf(k) : 0.0f;
        EXPECT_EQ(played.peaks[k], expected) << "channel " << k;
        EXPECT_EQ(played.middle[k], expected) << "channel " << k;
    }
}

TEST_F(AudioHostTest, FiveOutputDeviceNamesItsChannels)
{
    JackTestServer server(5);
    ASSERT_TRUE(server.started());
    std::unique_ptr<AudioHost> host;
    {
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        host = std::make_unique<AudioHost>();
    }
    ASSERT_TRUE(host->openNewDev(kJack, "system", "", 256, -1, 0));
    EXPECT_EQ(host->channelCount, 5);

    wxArrayString stereo, mono, device;
    host->getOutputChannelNames(stereo, true);
    host->getOutputChannelNames(mono, false);
    host->getDeviceOutputNames("system", device);
    using Names = std::vector<std::string>;
    EXPECT_EQ(texts(stereo), Names({"Output 1", "Output 2"}));
    EXPECT_EQ(texts(mono), Names({"Output 0", "Output 1", "Output 2", "Output 3", "Output 4"}));
    EXPECT_EQ(texts(device), Names({"Output 1", "Output 2", "Output 3", "Output 4", "Output 5"}));
    EXPECT_EQ(host->getMaxOutputChannels(), 5);
    host->unloadDriver();
}

// On JACK the server decides the period (256 frames on the test server):
// the buffer size caps the blocks rendered within it, the last one shorter
// where the period is not a multiple.
TEST_F(AudioHostTest, FramesPerBufferAreClampedTo64Through2048)
{
    AudioHost host;
    constexpr int kPeriod = 256;
    TestRenderer renderer;
    host.setRenderer(&renderer);
    const struct {
        int asked;
        int used;
    } cases[] = {{1, 64}, {64, 64}, {100, 100}, {2048, 2048}, {4096, 2048}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(host.openNewDev(kJack, "system", "", c.asked, -1, 0));
        EXPECT_EQ(host.framesPerBuffer, c.used);
        renderer.largestFrames = 0;
        const int before = renderer.calls;
        ASSERT_TRUE(renderer.waitForCalls(before + 4, 20.0));
        const int block = std::min(c.used, kPeriod);
        EXPECT_EQ(renderer.lastFrames, kPeriod % block == 0 ? block : kPeriod % block);
        EXPECT_EQ(renderer.largestFrames, block);
    }
    EXPECT_TRUE(log.contains("Unloading previous audio driver"));
    host.unloadDriver();
}

// PipeWire names its sinks after the hardware: a remembered device that is
// missing gives way to the physical playback ports, and the log says which.
TEST_F(AudioHostPlayTest, MissingJackDevicePlaysToThePhysicalPortsAndSaysWhich)
{
    auto owned = hostOn(server);
    AudioHost& host = *owned;
    TestRenderer renderer;
    host.setRenderer(&renderer);
    ASSERT_TRUE(host.openNewDev(kJack, "Built-in Audio Analog Stereo", "", 256, -1, 0));
    EXPECT_EQ(host.outputDeviceName, "system");
    EXPECT_EQ(host.deviceOutputChannels, 16);
    bool said = false;
    for (const std::string& line : log.lines())
        said = said || (line.find("\"Built-in Audio Analog Stereo\" not found") != std::string::npos &&
                        line.find("system:playback_1") != std::string::npos);
    EXPECT_TRUE(said);
    EXPECT_EQ(listen(monitor, renderer, 2).peaks[1], TestRenderer::levelOf(1));
    host.unloadDriver();
}

// A server held up after it started the client, longer than the limit on
// a call, has it playing all the same: the connections it has not made in
// time are made once it goes on, and the drummer's sound reaches the device.
TEST_F(AudioHostPlayTest, ConnectionsAHeldServerMakesLateStillReachTheDevice)
{
    auto owned = hostOn(server);
    AudioHost& host = *owned;
    TestRenderer renderer;
    host.setRenderer(&renderer);
    JackOutput::setActivatedSeam([this] { server.freeze(); });
    const bool opened = host.openNewDev(kJack, "system", "", 256, -1, 0);
    JackOutput::setActivatedSeam({});
    server.thaw();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(log.contains("JACK server is slow: the output connections are still being made"));
    // The device hears the drummer once the late connections are made: on
    // a busy machine that can be well after the server went on.
    const auto reached = [](const Played& played) {
        return played.peaks[0] == TestRenderer::levelOf(0) && played.peaks[1] == TestRenderer::levelOf(1);
    };
    Played played = listen(monitor, renderer, 16);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !reached(played) && std::chrono::steady_clock::now() < end;)
        played = listen(monitor, renderer, 16);
    EXPECT_FALSE(host.streamLost());
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(played.peaks[k], TestRenderer::levelOf(k)) << "channel " << k;
    EXPECT_TRUE(host.unloadDriver());
}

// However many channels a caller asks for, the copy stays inside the 16
// buffers and the device's outputs, and what it does not copy is silent.
TEST_F(AudioHostPlayTest, ExplicitChannelCountsStayInsideBuffersAndDevice)
{
    auto owned = hostOn(server);
    AudioHost& host = *owned;
    TestRenderer renderer;
    host.setRenderer(&renderer);
    for (auto& enabled : host.channelEnabled)
        enabled = true;
    const struct {
        int asked;
        int used;
    } cases[] = {{2, 2}, {40, 16}, {0, 0}, {-7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(host.openNewDev(kJack, "system", "", 256, c.asked, 0));
        EXPECT_EQ(host.channelCount, c.used);
        const Played played = listen(monitor, renderer, 16);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(played.peaks[k], k < c.used ? TestRenderer::levelOf(k) : 0.0f) << "channel " << k;
    }
    host.unloadDriver();
}

// The reset-device sequence: unload, delete, create, hand over the relay,
// open. The new host's first callbacks play silence, never old memory.
TEST_F(AudioHostPlayTest, ResetDeviceSequenceStartsSilentAndFinite)
{
    auto host = hostOn(server);
    TestRenderer loud;
    host->setRenderer(&loud);
    for (auto& enabled : host->channelEnabled)
        enabled = true;
    ASSERT_TRUE(host->openNewDev(kJack, "system", "", 256, -1, 0));
    EXPECT_EQ(listen(monitor, loud, 1).peaks[0], TestRenderer::levelOf(0));

    EXPECT_TRUE(host->unloadDriver());
    host.reset();
    host = hostOn(server);
    TestRenderer quiet(false);   // like a relay with no engine: renders nothing
    host->setRenderer(&quiet);
    for (auto& enabled : host->channelEnabled)
        enabled = true;
    ASSERT_TRUE(host->openNewDev(kJack, "system", "", 256, -1, 0));
    // Whatever the new host's buffers held before its first callback, a
    // renderer that writes nothing leaves it there for every callback: a
    // clean stretch after a few of them shows it. Judged once the new
    // client's connections are in effect: until then nothing feeds the
    // playback ports, and the dummy driver, which copies only a connected
    // playback port to its monitor port, leaves the old client's last cycle
    // there (a busy server can put the graph change off for seconds).
    for (int k = 1; k <= 16; ++k)
        ASSERT_TRUE(waitFor(
            [&] {
                return monitor.connectionInEffect("tandor:out_" + std::to_string(k),
                                                  "system:playback_" + std::to_string(k));
            },
            30.0))
            << "output " << k;
    ASSERT_TRUE(quiet.waitForCalls(quiet.calls.load() + 8, 40.0));
    size_t from = 0, to = 0;
    ASSERT_TRUE(monitor.waitForCleanFrames(2048, 40.0, from, to));
    host->unloadDriver();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(monitor.peak(k, from, to), 0.0f) << "channel " << k;
}

TEST_F(AudioHostPlayTest, WithoutRendererEveryChannelIsSilent)
{
    auto owned = hostOn(server);
    AudioHost& host = *owned;
    for (auto& enabled : host.channelEnabled)
        enabled = true;
    ASSERT_TRUE(host.openNewDev(kJack, "system", "", 256, -1, 0));
    const size_t from = monitor.frames();
    ASSERT_TRUE(monitor.waitForFrames(from + 8192, 20.0));
    host.unloadDriver();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(monitor.peak(k, from, monitor.frames()), 0.0f) << "channel " << k;
}

// PortAudio counts who uses it: a host gives back the one use it took, so
// PortAudio stays up for whoever else holds it. As its only user, the host
// terminates it (the next host reads the device list afresh).
TEST_F(AudioHostTest, DestroyedHostLeavesPortAudioToItsOtherUsers)
{
    {
        AudioHost only;
    }
    EXPECT_FALSE(portaudio::System::exists());

    portaudio::AutoSystem other;
    {
        AudioHost host;
        ASSERT_TRUE(host.openNewDev(kJack, "system", "", 256, -1, 0));
        host.unloadDriver();
    }
    ASSERT_TRUE(portaudio::System::exists());
    EXPECT_GT(portaudio::System::instance().deviceCount(), 0);
    EXPECT_GT(Pa_GetDeviceCount(), 0);
}

// JACK is listed after PortAudio's host APIs, from the program's own look
// at the server (PortAudio holds no JACK client and lists no JACK device).
TEST_F(AudioHostTest, AnswersTheDialogsQueries)
{
    AudioHost host;
    auto& system = portaudio::System::instance();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it)
        EXPECT_STRNE(it->hostApi().name(), kJack);
    EXPECT_EQ(host.getHostApiCount(), system.hostApiCount() + 1);
    EXPECT_EQ(host.getHostApiName(system.hostApiCount() + 1), "");
    EXPECT_EQ(host.getHostApiName(-1), "");
    const int jackIndex = system.hostApiCount();
    EXPECT_EQ(host.getHostApiName(jackIndex), kJack);
    wxArrayString devices;
    host.getOutputDeviceNames(jackIndex, devices);
    EXPECT_NE(devices.Index("system"), wxNOT_FOUND);

    EXPECT_TRUE(host.isChannelEnabled(0));
    EXPECT_TRUE(host.isChannelEnabled(1));
    EXPECT_FALSE(host.isChannelEnabled(2));
    EXPECT_FALSE(host.isChannelEnabled(16));
    EXPECT_FALSE(host.isChannelEnabled(-1));
    EXPECT_EQ(host.getMaxOutputChannels(), 0);   // nothing opened yet

    log.clear();
    EXPECT_TRUE(host.unloadDriver());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
