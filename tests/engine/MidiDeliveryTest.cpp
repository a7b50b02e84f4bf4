#include "EngineFixture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <thread>
#include <utility>

namespace {

using enginetest::EngineTest;
using enginetest::EventList;
using enginetest::LogCapture;
using enginetest::midiEvent;
using enginetest::receivedEvents;

class MidiDeliveryTest : public EngineTest {
protected:
    void queue(int status, int data1, int data2, int input, std::uint64_t timeStamp = 0) {
        MidiEvent event(static_cast<std::uint64_t>(status | data1 << 8 | data2 << 16));
        event.setPort(input);
        event.timeStamp = timeStamp;
        host->queueMidi(&event, 1);
    }

    // One block of the real render.
    void deliverBlock(int frames = 256) {
        float* outputs[tandorhost::kOutputChannels];
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) outputs[c] = buffers_[c].data();
        host->renderBlock(outputs, nullptr, frames, 0);
    }

private:
    std::array<std::array<float, tandorhost::kMaxFrames>, tandorhost::kOutputChannels> buffers_{};
};

TEST_F(MidiDeliveryTest, FilterFollowsChannelAndInputMasks) {
    VstMidiEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = 32;
    EventList list({
        midiEvent(0x99, 36, 100, 0),   // 0: channel 10, input 0
        midiEvent(0x90, 36, 100, 0),   // 1: channel 1, input 0
        midiEvent(0x99, 36, 100, 1),   // 2: channel 10, input 1
        midiEvent(0x92, 36, 100, 17),  // 3: host event, channel 3
        sysex,                         // 4: system exclusive
        midiEvent(0x99, 36, 100, 16),  // 5: input 16
        midiEvent(0x99, 36, 100, 20),  // 6: input 20
        midiEvent(0x8F, 36, 64, 7),    // 7: channel 16, input 7
        midiEvent(0xB9, 4, 64, 15),    // 8: channel 10, input 15
    });
    struct Case {
        std::uint16_t channels, inputs;
        std::vector<int> passing;
    };
    const Case cases[] = {
        {0x0200, 0x0001, {0, 3, 4}},
        {0xFFFF, 0x0000, {3, 4}},
        {0x0000, 0xFFFF, {3, 4}},
        {0xFFFF, 0xFFFF, {0, 1, 2, 3, 4, 7, 8}},
        {0x8000, 0x0080, {3, 4, 7}},
        {0x0200, 0x8002, {2, 3, 4, 8}},
        {0xFFFF, 0x00FF, {0, 1, 2, 3, 4, 7}},  // the companion's input mask
    };
    for (const Case& c : cases) {
        VstEvents* filtered = host->filterEvents(list.get(), c.channels, c.inputs);
        std::vector<int> passing;
        for (int k = 0; filtered && k < filtered->numEvents; ++k)
            for (int e = 0; e < 9; ++e)
                if (filtered->events[k] == reinterpret_cast<VstEvent*>(&list[e])) passing.push_back(e);
        EXPECT_EQ(passing, c.passing) << std::hex << c.channels << " " << c.inputs;
    }
    EXPECT_EQ(host->filterEvents(nullptr, 0xFFFF, 0xFFFF), nullptr);
    EventList none({midiEvent(0x90, 1, 1, 3)});
    EXPECT_EQ(host->filterEvents(none.get(), 0xFFFF, 0x0001), nullptr);
}

TEST_F(MidiDeliveryTest, DrummerOnChannel10ReceivesOnlyItsNotes) {
    testplugins::TestPlugin& drummer = loadInto(0);
    testplugins::TestPlugin& allInputs = loadInto(1);
    host->setMidiChannelMask(0x0200, 0);
    host->setMidiInputEnabled(0, 0, true);
    host->setMidiInputEnabled(1, -1, true);
    for (int k = 0; k < 16; ++k) host->setMidiInputEnabled(1, k, true);
    queue(0x99, 38, 100, 0);  // reaches drummer 0
    queue(0x90, 40, 100, 0);  // channel 1
    queue(0x99, 42, 100, 1);  // input 1
    host->playNote(44, 90);   // drum kit: everybody
    deliverBlock();

    const auto got = receivedEvents(*drummer.control());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].status, 0x99);
    EXPECT_EQ(got[0].data1, 38);
    EXPECT_EQ(got[1].status, 0x92);
    EXPECT_EQ(got[1].data1, 44);
    EXPECT_EQ(got[1].input, HOST_MIDI_PORT);
    EXPECT_EQ(receivedEvents(*allInputs.control()).size(), 4u);
    EXPECT_EQ(drummer.control()->processCalls.load(), 1);
    EXPECT_EQ(host->queueFill.load(), 0);
}

TEST_F(MidiDeliveryTest, SilentNoteOnArrivesAsNoteOff64) {
    testplugins::TestPlugin& drummer = loadInto(0);
    host->setMidiInputEnabled(0, 2, true);
    queue(0x95, 50, 0, 2);
    deliverBlock();
    const auto got = receivedEvents(*drummer.control());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, 0x85);
    EXPECT_EQ(got[0].data1, 50);
    EXPECT_EQ(got[0].data2, 0x40);
}

TEST_F(MidiDeliveryTest, CompanionHearsInputs0To7UnmappedOnItsChannels) {
    testplugins::TestPlugin& plk = load("Plinker");
    ASSERT_TRUE(host->setPlkEffect(plk.effect()));
    testplugins::TestPlugin& drummer = loadInto(0);
    host->setMidiInputEnabled(0, 0, true);
    host->setPlkChannelMask(0x0001);
    host->setHiHatPreset(HIHAT_PRESET_EDRUMS);
    queue(0x90, 46, 100, 0);  // companion and drummer; the drummer gets it mapped
    queue(0x90, 47, 100, 7);  // companion only (drummer takes input 0 only)
    queue(0x90, 48, 100, 8);  // nobody: input 8
    queue(0x91, 49, 100, 0);  // drummer only: the companion listens on channel 1
    host->playNote(36, 80);   // both: host event on channel 3
    deliverBlock();

    const auto companion = receivedEvents(*plk.control());
    ASSERT_EQ(companion.size(), 3u);
    EXPECT_EQ(companion[0].data1, 46);  // before mapping
    EXPECT_EQ(companion[1].data1, 47);
    EXPECT_EQ(companion[2].status, 0x92);
    EXPECT_EQ(plk.control()->processCalls.load(), 1);

    const auto got = receivedEvents(*drummer.control());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].data1, 8);  // 46 mapped for E-Drums
    EXPECT_EQ(got[1].data1, 49);
    EXPECT_EQ(got[2].data1, 36);
}

TEST_F(MidiDeliveryTest, DrummerMidiReachesHigherSlotsInTheSameBlockOnly) {
    testplugins::TestPlugin& low = loadInto(0);
    testplugins::TestPlugin& sender = loadInto(3);
    testplugins::TestPlugin& high = loadInto(7);
    testplugins::TestPlugin& otherChannel = loadInto(9);
    host->setMidiChannelMask(0x0002, 9);  // channel 2 only
    auto* control = sender.control();
    control->eventsToSendCount = 2;
    control->eventsToSend[0] = midiEvent(0x90, 60, 100, 0);
    control->eventsToSend[1] = midiEvent(0x91, 61, 100, 12);
    control->pendingCommands.store(testdrummer::kCommandSendEvents);
    deliverBlock();

    EXPECT_TRUE(receivedEvents(*low.control()).empty());
    EXPECT_TRUE(receivedEvents(*sender.control()).empty());
    const auto got = receivedEvents(*high.control());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data1, 60);
    EXPECT_EQ(got[1].data1, 61);
    EXPECT_EQ(got[1].input, 12);  // no input mask for plug-in MIDI
    // The sender's list was freed after its call; the copies stayed sound.
    const auto filtered = receivedEvents(*otherChannel.control());
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].data1, 61);

    // Dropped after the block.
    deliverBlock();
    EXPECT_EQ(receivedEvents(*high.control()).size(), 2u);
    EXPECT_TRUE(receivedEvents(*low.control()).empty());
}

// A drummer of the test's own: in its first block it has another thread
// hand the host a note and waits for it, the way a plug-in's editor or
// worker thread may send MIDI while a block is in its drummers' phase.
struct MidiFromAnotherThread {
    MidiFromAnotherThread() {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        effect.object = this;
    }
    static VstIntPtr dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
    static void process(AEffect* effect, float**, float**, VstInt32) {
        auto* self = static_cast<MidiFromAnotherThread*>(effect->object);
        if (self->sent) return;
        self->sent = true;
        std::thread([effect, self] {
            VstEvents list{};
            list.numEvents = 1;
            list.events[0] = reinterpret_cast<VstEvent*>(&self->note);
            HostCallback(effect, audioMasterProcessEvents, 0, 0, &list, 0.0f);
        }).join();
    }

    AEffect effect{};
    VstMidiEvent note = midiEvent(0x99, 38, 100, 0);
    bool sent = false;
};

TEST_F(MidiDeliveryTest, PluginMidiFromAnotherThreadMidBlockReachesEveryDrummerOnce) {
    testplugins::TestPlugin& low = loadInto(0);
    MidiFromAnotherThread sender;
    ASSERT_TRUE(host->setEffect(&sender.effect, 1));
    testplugins::TestPlugin& high = loadInto(2);
    deliverBlock();
    deliverBlock();
    deliverBlock();
    host->removeEffect(1);
    for (testplugins::TestPlugin* drummer : {&low, &high}) {
        const auto got = receivedEvents(*drummer->control());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].status, 0x99);
        EXPECT_EQ(got[0].data1, 38);
    }
}

// A plug-in of the test's own that passes every list it gets straight back
// to the host, as MIDI-through plug-ins do, and counts what it got.
struct PassThrough {
    PassThrough() {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        effect.object = this;
    }
    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
        if (opcode != effProcessEvents) return 0;
        auto* self = static_cast<PassThrough*>(effect->object);
        self->events += static_cast<VstEvents*>(ptr)->numEvents;
        HostCallback(effect, audioMasterProcessEvents, 0, 0, ptr, 0.0f);
        return 1;
    }
    static void process(AEffect*, float**, float**, VstInt32) {}

    AEffect effect{};
    int events = 0;
};

TEST_F(MidiDeliveryTest, PassThroughDrummerNeverGetsItsOwnAnswerBack) {
    testplugins::TestPlugin& low = loadInto(0);
    PassThrough first;
    PassThrough second;
    ASSERT_TRUE(host->setEffect(&first.effect, 2));
    ASSERT_TRUE(host->setEffect(&second.effect, 4));
    testplugins::TestPlugin& high = loadInto(6);
    for (int s : {0, 2, 4, 6}) host->setMidiInputEnabled(s, 0, true);
    queue(0x99, 38, 100, 0);
    deliverBlock();

    // One note in: each pass-through hears what reached it once, and the
    // drummer above them the note, the first one's answer and the second
    // one's two answers.
    EXPECT_EQ(receivedEvents(*low.control()).size(), 1u);
    EXPECT_EQ(first.events, 1);
    EXPECT_EQ(second.events, 2);
    EXPECT_EQ(receivedEvents(*high.control()).size(), 4u);
    EXPECT_TRUE(host->effectEvents.empty());

    // Nothing is left over for the next block.
    deliverBlock();
    EXPECT_EQ(first.events, 1);
    EXPECT_EQ(receivedEvents(*high.control()).size(), 4u);
    host->removeEffect(2);
    host->removeEffect(4);
}

// A companion of the test's own that keeps the list it was handed and, in
// its processReplacing, checks that the list still holds what it held then.
struct ListKeeper {
    ListKeeper() {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        effect.object = this;
    }
    static std::vector<std::array<char, 4>> bytesOf(const VstEvents* list) {
        std::vector<std::array<char, 4>> bytes;
        for (int k = 0; k < list->numEvents; ++k) {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(list->events[k]);
            bytes.push_back({midi->midiData[0], midi->midiData[1], midi->midiData[2], midi->midiData[3]});
        }
        return bytes;
    }
    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
        if (opcode != effProcessEvents) return 0;
        auto* self = static_cast<ListKeeper*>(effect->object);
        self->kept = static_cast<const VstEvents*>(ptr);
        self->handed = bytesOf(self->kept);
        return 1;
    }
    static void process(AEffect* effect, float**, float**, VstInt32) {
        auto* self = static_cast<ListKeeper*>(effect->object);
        if (self->kept != nullptr) self->atProcess = bytesOf(self->kept);
    }

    AEffect effect{};
    const VstEvents* kept = nullptr;
    std::vector<std::array<char, 4>> handed;
    std::vector<std::array<char, 4>> atProcess;
};

TEST_F(MidiDeliveryTest, CompanionListStaysUnmappedUntilAfterItsProcessing) {
    ListKeeper plk;
    ASSERT_TRUE(host->setPlkEffect(&plk.effect));
    host->setPlkChannelMask(0xFFFF);
    testplugins::TestPlugin& drummer = loadInto(0);
    loadInto(1);
    host->setMidiInputEnabled(0, 0, true);
    host->setMidiInputEnabled(1, 1, true);
    host->setHiHatPreset(HIHAT_PRESET_EDRUMS);
    queue(0x90, 46, 100, 0);  // mapped for the drummers
    queue(0x90, 40, 100, 1);
    queue(0x91, 42, 100, 1);
    deliverBlock();

    ASSERT_EQ(plk.handed.size(), 3u);
    EXPECT_EQ(plk.handed[0][1], 46);
    EXPECT_EQ(plk.atProcess, plk.handed);
    EXPECT_EQ(receivedEvents(*drummer.control())[0].data1, 8);
    host->removePlkEffect();
}

TEST_F(MidiDeliveryTest, CompanionMidiReachesDrummersInTheNextBlock) {
    testplugins::TestPlugin& plk = load("Plinker");
    ASSERT_TRUE(host->setPlkEffect(plk.effect()));
    testplugins::TestPlugin& drummer = loadInto(0);
    host->setHiHatPreset(HIHAT_PRESET_EDRUMS);
    auto* control = plk.control();
    control->eventsToSendCount = 1;
    control->eventsToSend[0] = midiEvent(0x99, 46, 90, 0);
    control->pendingCommands.store(testdrummer::kCommandSendEvents);
    deliverBlock();
    EXPECT_TRUE(receivedEvents(*drummer.control()).empty());
    // The companion closes before the next block: its list is gone, our copy stays.
    host->removePlkEffect();
    plugins.front().reset();
    deliverBlock();
    const auto got = receivedEvents(*drummer.control());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data1, 46);  // plug-in MIDI is never mapped
    EXPECT_EQ(drummer.control()->eventLists[0].processCallsBefore, 1);
}

TEST_F(MidiDeliveryTest, PluginFailuresAreLoggedAndTheBlockGoesOn) {
    LogCapture log;
    testplugins::TestPlugin& standard = loadInto(0);
    testplugins::TestPlugin& other = loadInto(1);
    testplugins::TestPlugin& events = loadInto(2);
    testplugins::TestPlugin& after = loadInto(3);
    for (int s = 0; s < 4; ++s) host->setMidiInputEnabled(s, 0, true);
    standard.control()->pendingCommands.store(testdrummer::kCommandThrowStandard);
    other.control()->pendingCommands.store(testdrummer::kCommandThrowOther);
    events.control()->throwInProcessEvents.store(2);
    queue(0x90, 60, 100, 0);
    deliverBlock();

    ASSERT_EQ(log.records.size(), 3u);
    EXPECT_EQ(log.records[0].text, "Serious error in EffProcessReplacing(): test drummer failure");
    EXPECT_EQ(log.records[0].level, wxLOG_Error);
    EXPECT_EQ(log.records[0].function, "passThruEffect");
    EXPECT_EQ(log.records[1].text, "Serious error in EffProcessReplacing(): unknown exception");
    EXPECT_EQ(log.records[2].text, "Serious error in EffProcessEvents()!\n");
    EXPECT_EQ(log.records[2].function, "passThruEffect");
    // The slot whose event delivery threw still processed its block, and
    // the slot after every failure got its events and its block.
    EXPECT_EQ(events.control()->processCalls.load(), 1);
    EXPECT_EQ(after.control()->processCalls.load(), 1);
    EXPECT_EQ(receivedEvents(*after.control()).size(), 1u);
    // No slot lock stayed held: another thread can take each one.
    std::thread([&] {
        for (int s = 0; s < 4; ++s) {
            slot(s)->lock();
            slot(s)->unlock();
        }
    }).join();
}

TEST_F(MidiDeliveryTest, CompanionFailuresAreLogged) {
    LogCapture log;
    testplugins::TestPlugin& plk = load("Plinker");
    ASSERT_TRUE(host->setPlkEffect(plk.effect()));
    plk.control()->throwInProcessEvents.store(1);
    plk.control()->pendingCommands.store(testdrummer::kCommandThrowOther);
    queue(0x90, 60, 100, 0);
    deliverBlock();
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[0].text, "Serious error in EffProcessEvents()!");
    EXPECT_EQ(log.records[0].function, "sendMIDIToPlk");
    EXPECT_EQ(log.records[1].text, "Serious error in EffProcessReplacing(): unknown exception");
}

TEST_F(MidiDeliveryTest, StartAndStopGoToDrummersOnly) {
    testplugins::TestPlugin& plk = load("Plinker");
    ASSERT_TRUE(host->setPlkEffect(plk.effect()));
    testplugins::TestPlugin& a = loadInto(0);
    testplugins::TestPlugin& b = loadInto(4);

    auto lastStatus = [](testplugins::TestPlugin& p) {
        const auto got = receivedEvents(*p.control());
        return got.empty() ? -1 : got.back().status;
    };
    auto count = [](testplugins::TestPlugin& p) { return receivedEvents(*p.control()).size(); };

    host->sendStart(false, 4);
    EXPECT_EQ(count(a), 0u);
    EXPECT_EQ(lastStatus(b), 0xFA);
    host->sendStop(true, 0);
    EXPECT_EQ(lastStatus(a), 0xFC);
    EXPECT_EQ(lastStatus(b), 0xFC);
    host->sendStart(false, 7);  // empty: nothing
    host->sendStart(false, 12);
    EXPECT_EQ(count(b), 2u);
    const auto& event = b.control()->eventLists[0].events[0];
    EXPECT_EQ(event.type, kVstMidiType);
    EXPECT_EQ(event.byteSize, 32);
    EXPECT_EQ(event.deltaFrames, 0);
    EXPECT_EQ(event.flags, 1);
    EXPECT_EQ(event.bytes[25], 0);

    // The space bar: the given drummer's playing flag decides for all.
    host->toggleStartStop(false, 0);
    EXPECT_EQ(lastStatus(a), 0xFA);
    EXPECT_EQ(count(b), 2u);
    a.control()->pendingCommands.store(testdrummer::kCommandKitboxStarted);
    testdrummer::runTestDrummerCommands(a.effect());
    EXPECT_EQ(slot(0)->playing.load(), 1);
    EXPECT_EQ(slot(4)->playing.load(), 0);
    host->toggleStartStop(true, 0);
    EXPECT_EQ(lastStatus(a), 0xFC);
    EXPECT_EQ(lastStatus(b), 0xFC);
    host->toggleStartStop(true, 4);
    EXPECT_EQ(lastStatus(a), 0xFA);
    EXPECT_EQ(lastStatus(b), 0xFA);
    host->toggleStartStop(true, 5);  // empty: nothing
    EXPECT_EQ(count(a), 4u);
    EXPECT_TRUE(receivedEvents(*plk.control()).empty());
}

TEST_F(MidiDeliveryTest, KeysReachTheEditorWithVirtualKeyAndModifiers) {
    testplugins::TestPlugin& drummer = loadInto(2);
    auto* control = drummer.control();
    struct Case {
        EffectKey key;
        VstIntPtr virtualKey;
        float modifiers;
    };
    const Case cases[] = {
        {{127, false, false, false, false}, 22, 0.0f},
        {{32, true, false, false, false}, 7, 1.0f},
        {{65, false, true, false, false}, 0, 2.0f},
        {{65, false, false, true, false}, 0, 4.0f},
        {{65, false, false, false, true}, 0, 8.0f},
        {{13, true, true, true, true}, 0, 15.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(host->sendKeyToEffect(2, c.key));
        EXPECT_EQ(control->lastKeyIndex, c.key.keyCode);
        EXPECT_EQ(control->lastKeyValue, c.virtualKey);
        EXPECT_EQ(control->lastKeyOpt, c.modifiers);
    }
    control->keyDownResult.store(1);
    EXPECT_TRUE(host->sendKeyToEffect(2, EffectKey{32}));
    EXPECT_FALSE(host->sendKeyToEffect(3, EffectKey{32}));
    EXPECT_FALSE(host->sendKeyToEffect(-1, EffectKey{32}));
}

// A drummer of the test's own that plays what it is handed, as a sampler
// would: which notes sound, in what order they came, whether a list ever
// went back in time, and whether an event's time lay outside the block it
// was handed in (told by the block's processReplacing, which follows).
struct NotePlayer {
    NotePlayer() {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        effect.object = this;
    }
    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
        if (opcode != effProcessEvents) return 0;
        auto* self = static_cast<NotePlayer*>(effect->object);
        const auto* list = static_cast<const VstEvents*>(ptr);
        for (int k = 0; k < list->numEvents; ++k) {
            const auto* event = reinterpret_cast<const VstMidiEvent*>(list->events[k]);
            self->blockTimes.push_back(event->deltaFrames);
            self->order.push_back({static_cast<unsigned char>(event->midiData[0]), event->midiData[1] & 0x7F});
            if (k > 0 && event->deltaFrames < list->events[k - 1]->deltaFrames) ++self->backInTime;
            const int status = static_cast<unsigned char>(event->midiData[0]);
            const int channel = status & 15;
            const int data1 = event->midiData[1] & 0x7F;
            const int data2 = event->midiData[2] & 0x7F;
            if ((status & 0xF0) == 0x90 && data2 > 0) {
                self->sounding[channel][data1] = true;
                ++self->notesPlayed;
            } else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) {
                self->sounding[channel][data1] = false;
            } else if ((status & 0xF0) == 0xB0 && data1 == 123) {
                for (bool& note : self->sounding[channel]) note = false;
            }
        }
        return 1;
    }
    static void process(AEffect* effect, float**, float**, VstInt32 frames) {
        auto* self = static_cast<NotePlayer*>(effect->object);
        for (int time : self->blockTimes)
            if (time < 0 || time >= frames) self->outsideBlock.push_back(time);
        self->blockTimes.clear();
    }
    int stillSounding() const {
        int count = 0;
        for (const auto& channel : sounding)
            for (bool note : channel) count += note ? 1 : 0;
        return count;
    }

    AEffect effect{};
    bool sounding[16][128] = {};
    int notesPlayed = 0;
    int backInTime = 0;
    std::vector<std::pair<int, int>> order;  // status, note
    std::vector<int> blockTimes;             // of this block's events, until its processReplacing
    std::vector<int> outsideBlock;           // times that lay outside their block
};

// A plug-in that sends MIDI from a thread of its own: 16 lists of one
// note-on each at frame 200, then 16 lists of one note-off each at frame 0,
// on a channel and 16 notes of its own.
struct NoteSender {
    explicit NoteSender(int index) : channel(index) { effect.magic = kEffectMagic; }
    void send(int status, int note, int velocity, int deltaFrames) {
        VstMidiEvent event = midiEvent(status | channel, note, velocity, 0);
        event.deltaFrames = deltaFrames;
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&event);
        HostCallback(&effect, audioMasterProcessEvents, 0, 0, &list, 0.0f);
    }
    void noteOns() {
        for (int k = 0; k < 16; ++k) send(0x90, 36 + k, 100, 200);
    }
    void noteOffs() {
        for (int k = 0; k < 16; ++k) send(0x80, 36 + k, 0, 0);
    }

    AEffect effect{};
    int channel;
};

TEST_F(MidiDeliveryTest, NoNoteIsLeftSoundingWhenPluginsFillTheirShare) {
    struct Case {
        int senders;
        bool together;  // all threads at once while blocks run, many times
    };
    for (const Case& c : {Case{2, false}, Case{3, false}, Case{2, true}, Case{3, true}}) {
        SCOPED_TRACE(std::to_string(c.senders) + " senders" + (c.together ? ", together" : ", in turn"));
        NotePlayer player;
        ASSERT_TRUE(host->setEffect(&player.effect, 0));
        std::vector<std::unique_ptr<NoteSender>> senders;
        for (int k = 0; k < c.senders; ++k) senders.push_back(std::make_unique<NoteSender>(k));
        if (!c.together) {
            // The first sender's 16 note-on lists, the others' lists after
            // them, then its 16 note-offs: its share of lists is used and
            // another's list is last. Each on the sender's own thread.
            for (auto& sender : senders) std::thread([&] { sender->noteOns(); }).join();
            for (auto& sender : senders) std::thread([&] { sender->noteOffs(); }).join();
            deliverBlock();
            // Every note reached the drummer.
            EXPECT_EQ(player.notesPlayed, 16 * c.senders);
        } else {
            // The senders go on until blocks have run beside them (within a
            // bound), so that lists arrive in the middle of blocks too.
            std::atomic<int> running{c.senders};
            std::atomic<int> blocks{0};
            std::vector<std::thread> threads;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (auto& sender : senders) {
                threads.emplace_back([&running, &blocks, deadline, s = sender.get()] {
                    const int first = blocks.load();
                    do {
                        s->noteOns();
                        s->noteOffs();
                    } while (blocks.load() - first < 100 && std::chrono::steady_clock::now() < deadline);
                    running.fetch_sub(1);
                });
            }
            while (running.load() > 0) {
                deliverBlock();
                blocks.fetch_add(1);
            }
            for (auto& thread : threads) thread.join();
            EXPECT_GE(blocks.load(), 100);
        }
        // What waited reaches the drummer in the next block.
        deliverBlock();
        deliverBlock();
        EXPECT_EQ(player.stillSounding(), 0);
        EXPECT_GE(player.notesPlayed, 16 * c.senders);
        EXPECT_EQ(player.backInTime, 0);
        EXPECT_TRUE(host->effectEvents.empty());
        EXPECT_EQ(host->effectEvents.waitingEnds(), 0);
        host->removeEffect(0);
    }
}

VstMidiEvent timed(int status, int note, int velocity, int deltaFrames) {
    VstMidiEvent event = midiEvent(status, note, velocity, 0);
    event.deltaFrames = deltaFrames;
    return event;
}

TEST_F(MidiDeliveryTest, PluginMidiIsHeldToTheBlockItIsDeliveredIn) {
    // Plug-ins say what times they like, and the companion's MIDI comes from
    // a block of another length: the drummers get every event inside the
    // block it is handed in, in the order it was sent, none lost or stuck.
    enum class From { Companion, AnotherThread, LowerDrummer };
    struct Case {
        const char* name;
        From from;
        std::vector<VstMidiEvent> events;
        std::vector<int> blocks;  // frames of each block rendered
    };
    const Case cases[] = {
        {"the companion, across a 2048 and a 952 block", From::Companion,
         {timed(0x90, 36, 100, 1500), timed(0x90, 38, 100, 1800), timed(0x80, 36, 0, 2000), timed(0x80, 38, 0, 2040)},
         {2048, 952, 256}},
        {"another thread's list at 3000, for 256 frames", From::AnotherThread,
         {timed(0x91, 40, 100, 3000), timed(0x81, 40, 0, 3100)},
         {256, 256}},
        {"a drummer's event at 100000 and the later ones", From::LowerDrummer,
         {timed(0x92, 42, 100, 100000), timed(0x82, 42, 0, 10), timed(0x92, 43, 100, 20), timed(0x82, 43, 0, 30)},
         {256, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.reset();
        host = std::make_unique<tandorhost>();
        NotePlayer player;
        ASSERT_TRUE(host->setEffect(&player.effect, 1));
        testdrummer::TestDrummerControl* sender = nullptr;
        if (c.from == From::Companion) {
            testplugins::TestPlugin& plk = load("Plinker");
            ASSERT_TRUE(host->setPlkEffect(plk.effect()));
            sender = plk.control();
        } else if (c.from == From::LowerDrummer) {
            sender = loadInto(0).control();
        } else {
            AEffect other{};
            other.magic = kEffectMagic;
            std::thread([&] {
                EventList list(c.events);
                HostCallback(&other, audioMasterProcessEvents, 0, 0, list.get(), 0.0f);
            }).join();
        }
        if (sender != nullptr) {
            sender->eventsToSendCount = static_cast<VstInt32>(c.events.size());
            std::copy(c.events.begin(), c.events.end(), sender->eventsToSend);
            sender->pendingCommands.store(testdrummer::kCommandSendEvents);
        }
        for (int frames : c.blocks) deliverBlock(frames);

        EXPECT_EQ(player.outsideBlock, std::vector<int>{});
        std::vector<std::pair<int, int>> sent;
        for (const VstMidiEvent& event : c.events)
            sent.push_back({static_cast<unsigned char>(event.midiData[0]), event.midiData[1]});
        EXPECT_EQ(player.order, sent);
        EXPECT_EQ(player.backInTime, 0);
        EXPECT_EQ(player.stillSounding(), 0);
        host->removeEffect(1);
    }
}

TEST_F(MidiDeliveryTest, PluginAndInputMidiReachADrummerAsOneListInTimeOrder) {
    // The input as it comes in a block, in time order or not (host and
    // device events mixed): stamped past the block, its last frame;
    // stamped 0, its first.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::uint64_t>> input;  // note, time stamp
    };
    const Case cases[] = {
        {"input in time order", {{36, 0}, {37, 5000}}},
        {"input out of order", {{37, 5000}, {36, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.reset();
        host = std::make_unique<tandorhost>();
        testplugins::TestPlugin& sender = loadInto(0);
        testplugins::TestPlugin& drummer = loadInto(1);
        host->setMidiInputEnabled(1, 0, true);
        auto* control = sender.control();
        control->eventsToSendCount = 4;
        control->eventsToSend[0] = timed(0x90, 50, 100, 0);
        control->eventsToSend[1] = timed(0x90, 60, 100, 100);
        control->eventsToSend[2] = timed(0x80, 60, 0, 200);
        control->eventsToSend[3] = timed(0x80, 50, 0, 255);
        control->pendingCommands.store(testdrummer::kCommandSendEvents);
        for (const auto& [note, stamp] : c.input) queue(0x99, note, 100, 0, stamp);
        deliverBlock(256);

        ASSERT_EQ(drummer.control()->eventListCount.load(), 1);
        std::vector<std::pair<int, int>> got;  // note, deltaFrames
        for (const auto& event : receivedEvents(*drummer.control())) got.push_back({event.data1, event.deltaFrames});
        // At one frame the plug-in's event comes before the input's.
        EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{50, 0}, {36, 0}, {60, 100}, {60, 200}, {50, 255}, {37, 255}}));
        host->removeEffect(0);
        host->removeEffect(1);
    }
}

}  // namespace
