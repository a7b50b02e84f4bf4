// The audio thread's normal path allocates nothing: a block with a full
// queue, twelve drummers, the companion, MIDI that plug-ins sent, mapping,
// the boost, the metronome and every output pair, and the MIDI-input path,
// run with operator new counting.
#include "EngineFixture.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

// The sanitizers bring allocators of their own: count only in plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TANDOR_COUNT_ALLOCATIONS 0
#else
#define TANDOR_COUNT_ALLOCATIONS 1
#endif

namespace {

thread_local bool countAllocations = false;
std::atomic<int> allocations{0};

#if TANDOR_COUNT_ALLOCATIONS
void* allocate(std::size_t size) {
    if (countAllocations) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
#endif

}  // namespace

#if TANDOR_COUNT_ALLOCATIONS
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using enginetest::EngineTest;
using enginetest::midiEvent;

class StoringMixer : public MixerListener {
public:
    void setLevel(int, float, float) override { ++calls; }
    int calls = 0;
};

class StoringChannelMixer : public VellmarkMixerListener {
public:
    void setLevel(int, int, float, float) override { ++calls; }
    int calls = 0;
};

class RenderAllocationTest : public EngineTest {
protected:
    void fillQueue() {
        for (int k = 0; host->queueFill.load() < tandorhost::kQueueWords; ++k) {
            if (k % 3 == 0) {
                host->playNote(30 + k % 70, k % 128);
            } else {
                MidiEvent event(static_cast<std::uint64_t>((k % 2 ? 0x90 : 0xB0) | (k % 16) |
                                                           (k % 2 ? 40 + k % 60 : 4) << 8 | (k % 128) << 16));
                event.setPort(k % 8);
                event.timeStamp = k % 7;
                host->queueMidi(&event, 1);
            }
        }
    }

    // Plug-in MIDI waiting in the store, as a drummer or the companion
    // would have handed it in.
    void handInPluginMidi(AEffect* from) {
        std::array<VstMidiEvent, 8> events;
        VstEventList list(8);
        for (int k = 0; k < 8; ++k) {
            events[k] = midiEvent(0x90 | k, 36 + k, 100, 0);
            list.add(reinterpret_cast<VstEvent*>(&events[k]));
        }
        HostCallback(from, audioMasterProcessEvents, 0, 0, list.get(), 0.0f);
    }

    std::array<std::array<float, tandorhost::kMaxFrames>, tandorhost::kOutputChannels> buffers{};
    float* outputs[tandorhost::kOutputChannels];
};

TEST_F(RenderAllocationTest, FullBlockAndMidiInputAllocateNothing) {
    if (!TANDOR_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are counted in plain builds only";
    for (int s = 0; s < tandorhost::kSlotCount; ++s) {
        loadInto(s, s % 3 == 0 ? "TestDrummer2" : "TestDrummer16");
        host->setMidiInputEnabled(s, s % 8, true);
        if (s % 2 == 1) {
            host->enableChannelMixer(s);
            host->setChannelRoute(s, 2, 5, true);
        }
    }
    testplugins::TestPlugin& plk = load("Plinker");
    ASSERT_TRUE(host->setPlkEffect(plk.effect()));
    StoringMixer mixer;
    StoringChannelMixer channels;
    host->setMixerListener(&mixer);
    host->vellmarkListener.store(&channels);
    for (auto& enabled : host->outputEnabled) enabled.store(1);
    host->setHiHatPreset(HIHAT_PRESET_EDRUMS);
    host->ccOffset.store(1);
    host->setMetronomeOn(true);
    host->setPpqPos(0.0);
    for (int c = 0; c < tandorhost::kOutputChannels; ++c) outputs[c] = buffers[c].data();

    // A first block settles whatever is made on first use.
    fillQueue();
    host->renderBlock(outputs, nullptr, 256, 0);

    for (int block = 0; block < 20; ++block) {
        fillQueue();
        handInPluginMidi(plugins[block % 12]->effect());
        handInPluginMidi(plk.effect());
        countAllocations = true;
        host->renderBlock(outputs, nullptr, block % 2 ? 256 : 2048, 0);
        countAllocations = false;
        ASSERT_EQ(allocations.load(), 0) << "block " << block;
    }
    EXPECT_GT(mixer.calls, 0);
    EXPECT_GT(channels.calls, 0);
    const auto got = enginetest::receivedEvents(*plugins[5]->control());
    EXPECT_GT(got.size(), 100u);

    // The MIDI input's path: appending, and dropping when full.
    host->shiftQueue(tandorhost::kQueueWords);
    countAllocations = true;
    for (int k = 0; k < 2100; ++k) host->playNote(36, 100);
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
