// The engine at the rate of the audio stream: plug-ins told in order, the
// transport and MIDI offsets in the new rate's frames, and the metronome
// heard through a JACK dummy server at 44100 and 48000 Hz.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "JackMonitor.h"
#include "JackTestServer.h"
#include "Watchdog.h"
#include "engine/audio/AudioHost.h"
#include "engine/audio/TandorWorkThread.h"
#include "engine/host/SampleRate.h"

namespace {

const char* const kJack = "JACK Audio Connection Kit";

// The rate plug-ins loaded later are given is process-wide: each test puts
// it back.
class SampleRateTest : public enginetest::EngineTest {
protected:
    ~SampleRateTest() override { defaultSampleRate = 44100.0f; }
};

// The last three dispatcher calls of a test drummer.
std::vector<std::pair<VstInt32, float>> lastCalls(const testdrummer::TestDrummerControl& control, int count)
{
    const int total = std::min(control.dispatchCount.load(std::memory_order_acquire), testdrummer::kMaxDispatchRecords);
    std::vector<std::pair<VstInt32, float>> calls;
    for (int k = std::max(0, total - count); k < total; ++k) {
        const auto& record = control.dispatches[k];
        calls.emplace_back(record.opcode,
                           record.opcode == effSetSampleRate ? record.opt : static_cast<float>(record.value));
    }
    return calls;
}

TEST_F(SampleRateTest, EveryPluginIsToldTheNewRateInOrderAndLaterOnesGetIt)
{
    auto& first = loadInto(0);
    auto& fourth = loadInto(3);
    auto& companion = load();
    ASSERT_TRUE(host->setPlkEffect(companion.effect()));

    host->setSampleRate(48000.0);

    const std::vector<std::pair<VstInt32, float>> expected = {
        {effMainsChanged, 0.0f}, {effSetSampleRate, 48000.0f}, {effMainsChanged, 1.0f}};
    for (auto* plugin : {&first, &fourth, &companion}) {
        EXPECT_EQ(lastCalls(*plugin->control(), 3), expected);
        EXPECT_EQ(plugin->control()->sampleRate, 48000.0f);
        EXPECT_EQ(plugin->control()->mainsOn.load(), 1);
    }
    EXPECT_EQ(host->timeInfoCopy().sampleRate, 48000.0);
    EXPECT_EQ(defaultSampleRate, 48000.0f);
}

// MIDI stamped in milliseconds lands at the frame the rate gives.
TEST_F(SampleRateTest, MidiOffsetsFollowTheRate)
{
    for (const auto& [rate, frame] : {std::pair{44100.0, 440}, std::pair{48000.0, 480}, std::pair{96000.0, 960}}) {
        SCOPED_TRACE(rate);
        host->setSampleRate(rate);
        MidiEvent note;
        note.setMessage(0x92 | (38 << 8) | (100 << 16));
        note.timeStamp = 1010;
        host->queueMidi(&note, 1);
        VstEvents* events = host->buildBlockEvents(host->queueFill.load(), 1000, 2048);
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(events->events[0]->deltaFrames, frame);
        host->shiftQueue(host->queueFill.load());
    }
}

// A band-limited reference of the click at `rate`: windowed-sinc
// interpolation of the file's samples, independent of the engine's FFT
// resampler.
std::vector<float> sincResampled(const std::vector<float>& in, double rate)
{
    const double step = kClickFileRate / rate;
    const size_t count = static_cast<size_t>(std::lround(in.size() * rate / kClickFileRate));
    const double cutoff = std::min(1.0, rate / kClickFileRate);
    const int half = 32;
    std::vector<float> out(count);
    for (size_t n = 0; n < count; ++n) {
        const double t = n * step;
        const long centre = static_cast<long>(std::floor(t));
        double sum = 0.0;
        for (long k = centre - half + 1; k <= centre + half; ++k) {
            if (k < 0 || k >= static_cast<long>(in.size()))
                continue;
            const double x = t - k;
            const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * cutoff * x) / (M_PI * cutoff * x);
            const double window = 0.5 + 0.5 * std::cos(M_PI * x / half);
            sum += in[k] * cutoff * sinc * window;
        }
        out[n] = static_cast<float>(sum);
    }
    return out;
}

// The relay the audio host calls, keeping what the engine rendered on
// output 0 (the server's dummy timer drops a block now and then, so the
// frames heard at the monitor are not the engine's timeline).
class RecordingRelay : public CWorkThread {
public:
    RecordingRelay(CWorkThread& inner_, size_t capacity) : inner(inner_), left(capacity) {}
    bool render(float** outputs, void* input, int frames, int channels, int64_t blockTime) override
    {
        inner.render(outputs, input, frames, channels, blockTime);
        const size_t at = recorded.load(std::memory_order_relaxed);
        const size_t n = std::min(left.size() - at, static_cast<size_t>(frames));
        std::copy_n(outputs[0], n, left.begin() + static_cast<long>(at));
        recorded.store(at + n, std::memory_order_release);
        return true;
    }

    CWorkThread& inner;
    std::vector<float> left;
    std::atomic<size_t> recorded{0};
};

// Frames where a sound starts after at least `gap` frames of silence.
std::vector<size_t> onsetsIn(const float* samples, size_t count, size_t gap)
{
    std::vector<size_t> onsets;
    size_t quiet = gap;   // the start counts as after silence
    for (size_t f = 0; f < count; ++f) {
        if (samples[f] != 0.0f) {
            if (quiet >= gap)
                onsets.push_back(f);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

class ClicksOnJack : public ::testing::TestWithParam<int> {
protected:
    ~ClicksOnJack() override { defaultSampleRate = 44100.0f; }
};

// The metronome through the whole output road on a server at the
// parameter's rate: clicks 60 * rate / tempo frames apart, each one the
// click sound brought to that rate.
TEST_P(ClicksOnJack, ClicksAreABeatApartAndSoundLikeTheFile)
{
    const int rate = GetParam();
    Watchdog watchdog(120);
    JackTestServer server(2, rate);
    ASSERT_TRUE(server.started());
    JackMonitor monitor(server.name(), 2, 6 * static_cast<size_t>(rate));
    ASSERT_TRUE(monitor.connected());

    tandorhost engine;
    ASSERT_FALSE(engine.clicks.empty()) << "no click sounds found";
    // A drummer that plays silence feeds pair 0, so the click is heard alone.
    testplugins::TestPlugin drummer("TestDrummer2.vst", &HostCallback);
    ASSERT_TRUE(drummer.ok()) << drummer.error();
    drummer.control()->signal.store(testdrummer::kSignalSilence);
    ASSERT_TRUE(engine.setEffect(drummer.effect(), 0));
    TandorWorkThread engineRelay(&engine);
    RecordingRelay relay(engineRelay, 6 * static_cast<size_t>(rate));
    const std::uint64_t sound = engine.getClickIndex("Click3_Hard");
    engine.setAccentClick(sound);
    engine.setClick(sound);
    engine.setTempo(120.0);
    engine.setMetronomeOn(true);

    std::unique_ptr<AudioHost> audio;
    {
        ScopedEnv env("JACK_DEFAULT_SERVER", server.name());
        audio = std::make_unique<AudioHost>();
    }
    audio->onStreamRate = [&](double streamRate) { engine.setSampleRate(streamRate); };
    audio->setRenderer(&relay);
    ASSERT_TRUE(audio->openNewDev(kJack, "system", "", 256, -1, 0));
    EXPECT_EQ(engine.getSampleRate(), rate);
    EXPECT_EQ(drummer.control()->sampleRate, static_cast<float>(rate));

    const size_t from = monitor.frames();
    const bool heard = monitor.waitForFrames(from + 4 * static_cast<size_t>(rate), 60.0);
    const size_t to = monitor.frames();
    audio->unloadDriver();
    audio.reset();
    engine.removeEffect(0);
    ASSERT_TRUE(heard);

    // Rendered: a click every beat. The grid is read from the second sound
    // on: where the first one falls after the metronome is switched on is
    // the scheduler's business, not the rate's.
    const long beat = 60L * rate / 120;
    const size_t gap = static_cast<size_t>(beat / 4);
    const std::vector<size_t> rendered = onsetsIn(relay.left.data(), relay.recorded.load(), gap);
    ASSERT_GE(rendered.size(), 4u);
    for (size_t k = 2; k < rendered.size(); ++k)
        EXPECT_NEAR(static_cast<long>(rendered[k] - rendered[k - 1]), beat, 1) << "click " << k;

    // Heard: the engine's click samples exactly, from their first non-zero
    // sample on (a dropped block may spoil one click, never all of them).
    const std::vector<float>& played = engine.clicks[sound]->samples;
    const std::vector<float>& file = engine.clicks[sound]->original;
    EXPECT_EQ(played.size(), static_cast<size_t>(std::lround(file.size() * double(rate) / kClickFileRate)));
    size_t skip = 0;
    while (skip < played.size() && played[skip] == 0.0f)
        ++skip;
    const float* left = monitor.channel(0);
    int whole = 0;
    for (size_t onset : onsetsIn(left + from, to - from, gap)) {
        const size_t start = from + onset;
        if (start + played.size() - skip > to)
            break;
        whole += std::equal(played.begin() + static_cast<long>(skip), played.end(), left + start) ? 1 : 0;
    }
    EXPECT_GE(whole, 1) << "no click heard whole";

    // The click at this rate is the file's sound within the resampler's error.
    const std::vector<float> reference = rate == kClickFileRate ? file : sincResampled(file, rate);
    float peak = 0.0f, error = 0.0f;
    for (float v : reference)
        peak = std::max(peak, std::fabs(v));
    for (size_t n = 0; n < played.size() && n < reference.size(); ++n)
        error = std::max(error, std::fabs(played[n] - reference[n]));
    EXPECT_LE(error, 0.02f * peak) << "largest difference from the band-limited reference";
}

INSTANTIATE_TEST_SUITE_P(Rates, ClicksOnJack, ::testing::Values(44100, 48000));

}  // namespace
