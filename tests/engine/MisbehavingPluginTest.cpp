// Plug-ins that do what real plug-ins do wrong: write through the time
// record, play NaN, declare absurd channel counts, flood the host with MIDI.
// None of it may reach the engine's state or the other drummers.
#include "EngineFixture.h"

#include <xmmintrin.h>

#include "engine/mix/MixKernels.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using enginetest::EngineTest;
using enginetest::LogCapture;
using enginetest::midiEvent;
using enginetest::receivedEvents;

// A drummer of the test's own; each behaviour is a switch.
struct Misbehaving {
    Misbehaving() {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        effect.object = this;
    }
    static VstIntPtr dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
    static void process(AEffect* effect, float**, float** outputs, VstInt32 frames) {
        auto* self = static_cast<Misbehaving*>(effect->object);
        if (self->corruptTime) {
            auto* time = reinterpret_cast<VstTimeInfo*>(
                HostCallback(effect, audioMasterGetTime, 0, 0xFFFF, nullptr, 0.0f));
            time->sampleRate = 0.0;
            time->ppqPos = std::numeric_limits<double>::infinity();
            time->tempo = std::numeric_limits<double>::quiet_NaN();
            time->barStartPos = -1e300;
        }
        self->floatMode = _mm_getcsr();
        for (int i = 0; i < frames; ++i) {
            outputs[0][i] = self->value;
            outputs[1][i] = self->value;
        }
        if (self->playNonFinite) {
            outputs[0][3] = std::numeric_limits<float>::quiet_NaN();
            outputs[1][5] = std::numeric_limits<float>::infinity();
            outputs[1][6] = -std::numeric_limits<float>::infinity();
        }
    }

    AEffect effect{};
    bool corruptTime = false;
    bool playNonFinite = false;
    float value = 0.5f;          // every sample it plays
    unsigned floatMode = 0;      // MXCSR in its last process call
};

class MisbehavingPluginTest : public EngineTest {
protected:
    MisbehavingPluginTest() {
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) outputs_[c] = buffers_[c].data();
    }
    void renderBlock(int frames = 256) { host->renderBlock(outputs_, nullptr, frames, 0); }
    const float* left() const { return buffers_[0].data(); }
    const float* right() const { return buffers_[1].data(); }

private:
    std::array<std::array<float, tandorhost::kMaxFrames>, tandorhost::kOutputChannels> buffers_{};
    float* outputs_[tandorhost::kOutputChannels];
};

TEST_F(MisbehavingPluginTest, WritingThroughTheTimeRecordChangesNothing) {
    Misbehaving writer;
    writer.corruptTime = true;
    ASSERT_TRUE(host->setEffect(&writer.effect, 0));
    host->setPpqPos(10.3);
    host->setMetronomeOn(true);
    for (int b = 0; b < 200; ++b) renderBlock();

    EXPECT_EQ(host->timeInfo.sampleRate, 44100.0);
    EXPECT_EQ(host->getTempo(), 120.0);
    EXPECT_NEAR(host->timeInfo.ppqPos, 10.3 + 200 * 256 / 22050.0, 1e-9);
    EXPECT_GE(host->timeInfo.barStartPos, 8.0);
    // The clicks went on: the last one lies on the grid, one beat apart.
    EXPECT_EQ(host->lastClickPpq.load(), 12.0);
    // The next plug-in to ask gets the real record again.
    auto* asked = reinterpret_cast<VstTimeInfo*>(
        HostCallback(&writer.effect, audioMasterGetTime, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(asked->sampleRate, 44100.0);
    EXPECT_EQ(asked->ppqPos, host->timeInfo.ppqPos);
    host->removeEffect(0);
}

TEST_F(MisbehavingPluginTest, NonFiniteSamplesAreSilencedCountedAndReportedOnce) {
    LogCapture log;
    Misbehaving bad;
    bad.playNonFinite = true;
    ASSERT_TRUE(host->setEffect(&bad.effect, 0));
    testplugins::TestPlugin& good = loadInto(1);
    good.control()->level[0].store(0.25f);
    good.control()->level[1].store(0.25f);
    renderBlock();
    renderBlock();

    // The other drummer is heard everywhere; the bad samples count as 0.
    for (int i = 0; i < 256; ++i) {
        const float expectedLeft = i == 3 ? 0.25f : 0.75f;
        const float expectedRight = i == 5 || i == 6 ? 0.25f : 0.75f;
        ASSERT_EQ(left()[i], expectedLeft) << i;
        ASSERT_EQ(right()[i], expectedRight) << i;
    }
    EXPECT_EQ(slot(0)->nonFiniteSamples.load(), 6u);
    EXPECT_EQ(slot(1)->nonFiniteSamples.load(), 0u);
    EXPECT_TRUE(log.records.empty());   // never from the audio thread

    EXPECT_EQ(host->reportNonFinite(), 1);
    EXPECT_EQ(host->reportNonFinite(), 0);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Drummer 1 played non-finite samples; they are silenced");
    host->removeEffect(0);
}

TEST_F(MisbehavingPluginTest, ReplaceNonFiniteKeepsEveryFiniteValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples = {1.0f, nan, -inf, 3.0e38f, -0.0f, inf, 1e-42f, nan, -2.0f, 7.0f, nan};
    EXPECT_EQ(replaceNonFinite(samples.data(), static_cast<int>(samples.size())), 5);
    EXPECT_EQ(samples, (std::vector<float>{1.0f, 0, 0, 3.0e38f, -0.0f, 0, 1e-42f, 0, -2.0f, 7.0f, 0}));
    EXPECT_TRUE(std::signbit(samples[4]));
}

TEST_F(MisbehavingPluginTest, WildChannelCountsAreRefusedAndNothingIsInstalled) {
    struct Case {
        int inputs, outputs;
        bool accepted;
    };
    for (const Case& c : {Case{0, 100000, false}, Case{INT_MAX, 2, false}, Case{2, INT_MAX, false},
                          Case{EffectSlot::kMaxChannels + 1, 2, false},
                          Case{EffectSlot::kMaxChannels, EffectSlot::kMaxChannels, true},
                          Case{-5, -5, true}}) {
        SCOPED_TRACE(std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out");
        Misbehaving plugin;
        plugin.effect.numInputs = c.inputs;
        plugin.effect.numOutputs = c.outputs;
        plugin.effect.processReplacing = nullptr;
        EXPECT_EQ(host->setEffect(&plugin.effect, 2), c.accepted);
        EXPECT_EQ(slot(2) != nullptr, c.accepted);
        EXPECT_EQ(host->setPlkEffect(&plugin.effect), c.accepted);
        EXPECT_EQ(host->plkSlot.load() != nullptr, c.accepted);
        renderBlock();
        host->removeEffect(2);
        host->removePlkEffect();
    }
    EXPECT_FALSE(host->setEffect(nullptr, 4));
    EXPECT_EQ(slot(4), nullptr);
}

// A plug-in whose own thread sends notes in a tight loop while the engine
// renders: the other drummers' MIDI still gets through, block after block.
TEST_F(MisbehavingPluginTest, FloodingPluginCannotCutMidiBetweenTheOthers) {
    Misbehaving flooder;
    ASSERT_TRUE(host->setEffect(&flooder.effect, 0));
    testplugins::TestPlugin& sender = loadInto(3);
    testplugins::TestPlugin& receiver = loadInto(7);
    host->setMidiChannelMask(0x0002, 7);  // channel 2: the sender's notes only

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        VstMidiEvent note = midiEvent(0x90, 1, 1, 0);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&note);
        while (!stop.load()) HostCallback(&flooder.effect, audioMasterProcessEvents, 0, 0, &list, 0.0f);
    });
    while (host->effectEvents.listCount() < EffectEventStore::kMaxListsPerSender) std::this_thread::yield();

    auto* control = sender.control();
    control->eventsToSendCount = 1;
    control->eventsToSend[0] = midiEvent(0x91, 61, 100, 0);
    control->everyBlockCommands.store(testdrummer::kCommandSendEvents);
    for (int b = 0; b < 50; ++b) renderBlock();
    stop.store(true);
    flood.join();
    control->everyBlockCommands.store(0);

    EXPECT_EQ(receivedEvents(*receiver.control()).size(), 50u);
    host->removeEffect(0);
}

}  // namespace

namespace {

// A plug-in outside the render (its editor or own thread) hands in `lists`
// one-note lists of its own between two blocks.
void sendOneNoteLists(AEffect* sender, int lists) {
    for (int k = 0; k < lists; ++k) {
        VstMidiEvent note = midiEvent(0x91, k % 128, 1 + k % 127, 0);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&note);
        HostCallback(sender, audioMasterProcessEvents, 0, 0, &list, 0.0f);
    }
}

}  // namespace

// The per-sender bound is in events: a plug-in that sends its notes one list
// each loses none of them, up to the sender's share; what goes beyond is
// counted and logged off the audio thread.
TEST_F(MisbehavingPluginTest, OneNoteListsAreBoundByEventsAndDropsAreReported) {
    struct Case {
        int lists;
        std::size_t heard;
        std::uint64_t dropped;
    };
    for (const Case c : {Case{17, 17, 0}, Case{40, 40, 0},
                         Case{EffectEventStore::kMaxEventsPerSender + 100,
                              EffectEventStore::kMaxEventsPerSender, 100}}) {
        SCOPED_TRACE(c.lists);
        LogCapture log;
        Misbehaving sender;
        ASSERT_TRUE(host->setEffect(&sender.effect, 0));
        testplugins::TestPlugin& receiver = loadInto(7);
        renderBlock();
        sendOneNoteLists(&sender.effect, c.lists);
        EXPECT_EQ(host->effectEvents.eventCount(), static_cast<int>(c.heard));
        renderBlock();
        // The test drummer records a few dozen events only.
        const std::vector<enginetest::ReceivedEvent> heard = receivedEvents(*receiver.control());
        if (c.heard <= 40) {
            ASSERT_EQ(heard.size(), c.heard);
        }
        // In the order they were sent.
        for (std::size_t k = 0; k < heard.size(); ++k) ASSERT_EQ(heard[k].data1, static_cast<int>(k % 128));
        EXPECT_EQ(slot(0)->droppedMidiEvents.load(), c.dropped);
        EXPECT_TRUE(log.records.empty());  // nothing from the callback or the render
        EXPECT_EQ(host->reportDroppedMidi(), c.dropped != 0 ? 1 : 0);
        EXPECT_EQ(host->reportDroppedMidi(), 0);
        if (c.dropped != 0) {
            ASSERT_EQ(log.records.size(), 1u);
            EXPECT_EQ(log.records[0].text,
                      "Drummer 1 sent more MIDI than one block holds; 100 events were dropped");
        }
        host->removeEffect(0);
        host->removeEffect(7);
    }
}

// A decaying tail in subnormal numbers costs the FPU a hundred times the
// normal case: the block (plug-ins included) runs with flush-to-zero and
// denormals-are-zero, and the caller's mode is left as it was.
TEST_F(MisbehavingPluginTest, SubnormalSamplesAreFlushedDuringTheBlock) {
    Misbehaving tail;
    tail.value = 1.0e-40f;  // subnormal
    ASSERT_TRUE(host->setEffect(&tail.effect, 0));
    host->setSlotVolume(0, 0.5f);
    const unsigned before = _mm_getcsr();
    renderBlock();
    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_EQ(tail.floatMode & 0x8040u, 0x8040u);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(std::fpclassify(left()[i]), FP_ZERO) << i;
        ASSERT_EQ(std::fpclassify(right()[i]), FP_ZERO) << i;
    }
    host->removeEffect(0);
}

// Two finite extremes sum to infinity in the pair: what reaches the device
// is finite all the same, counted and logged once off the audio thread.
TEST_F(MisbehavingPluginTest, AMixThatOverflowsIsMadeFiniteForTheDevice) {
    LogCapture log;
    Misbehaving loud, louder;
    loud.value = 3.0e38f;
    louder.value = 3.0e38f;
    ASSERT_TRUE(host->setEffect(&loud.effect, 0));
    ASSERT_TRUE(host->setEffect(&louder.effect, 1));
    host->setSlotVolume(0, 2.0f);
    host->setSlotVolume(1, 2.0f);
    renderBlock();
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(std::isfinite(left()[i])) << i;
        ASSERT_TRUE(std::isfinite(right()[i])) << i;
    }
    EXPECT_EQ(host->outputNonFiniteSamples(), 512u);
    EXPECT_TRUE(log.records.empty());
    EXPECT_EQ(host->reportNonFinite(), 1);
    EXPECT_EQ(host->reportNonFinite(), 0);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "The mix overflowed to non-finite samples; they are silenced");
    host->removeEffect(0);
    host->removeEffect(1);
}
