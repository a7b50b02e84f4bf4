// A new sample rate while the stream plays (a server may change its rate
// during play): the render goes on with the other drummers while one takes
// its time over the change, that one gets no process call meanwhile, and
// what it missed that ends a note or sets state (the kit among it) reaches
// it when it is back. A plug-in that fails a call of the change is never
// processed while switched off.
#include "EngineFixture.h"
#include "common/ThreadProbe.h"
#include "engine/host/SampleRate.h"
#include "engine/midi/MidiEvent.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A drummer that, told a new rate, stays inside effSetSampleRate until the
// test lets it go. It plays 0.5 on both outputs, and counts process calls
// that come between its effMainsChanged 0 and 1.
struct SlowRateChange {
    SlowRateChange() {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        effect.object = this;
    }
    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float opt) {
        auto* self = static_cast<SlowRateChange*>(effect->object);
        if (opcode == effMainsChanged) self->suspended.store(value == 0);
        if (opcode == effSetSampleRate) {
            std::unique_lock<std::mutex> hold(self->mutex);
            self->rate = opt;
            self->inside = true;
            self->changed.notify_all();
            self->changed.wait(hold, [self] { return self->released; });
        }
        return 0;
    }
    static void process(AEffect* effect, float**, float** outputs, VstInt32 frames) {
        auto* self = static_cast<SlowRateChange*>(effect->object);
        if (self->suspended.load()) self->processWhileSuspended.fetch_add(1);
        self->processCalls.fetch_add(1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i) outputs[c][i] = 0.5f;
    }
    void release() {
        std::lock_guard<std::mutex> hold(mutex);
        released = true;
        changed.notify_all();
    }

    AEffect effect{};
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;    // in effSetSampleRate
    bool released = false;  // may leave it
    float rate = 0.0f;
    std::atomic<bool> suspended{false};
    std::atomic<int> processWhileSuspended{0};
    std::atomic<int> processCalls{0};
};

class RateChangeWhilePlayingTest : public enginetest::EngineTest {
protected:
    // The rate plug-ins loaded later are given is process-wide.
    ~RateChangeWhilePlayingTest() override { defaultSampleRate = 44100.0f; }

    void render() { host->renderBlock(outputs, nullptr, 256, 0); }

    // A message from MIDI input 0 for the next block: stamped 0, at its
    // frame 0; stamped later than the block, at its last frame.
    void input(int status, int data1, int data2, std::uint64_t stamp = 0) {
        MidiEvent event(static_cast<std::uint64_t>(status | data1 << 8 | data2 << 16));
        event.setPort(0);
        event.timeStamp = stamp;
        host->queueMidi(&event, 1);
    }

    std::array<std::array<float, tandorhost::kMaxFrames>, tandorhost::kOutputChannels> buffers{};
    float* outputs[tandorhost::kOutputChannels] = {};

    RateChangeWhilePlayingTest() {
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) outputs[c] = buffers[c].data();
    }
};

// Waits until `done` holds, within a bound that only a failure reaches.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs `run` when it goes out of scope, whatever an assertion did before.
struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
};

// The slow plug-in is a drummer, or the companion.
struct SlowPlugin {
    const char* name;
    bool companion;
};
void PrintTo(const SlowPlugin& row, std::ostream* out) { *out << row.name; }

class RateChangeSlowPluginTest : public RateChangeWhilePlayingTest,
                                 public testing::WithParamInterface<SlowPlugin> {};

TEST_P(RateChangeSlowPluginTest, TheOthersPlayOnWhileOneTakesItsTime) {
    const bool companion = GetParam().companion;
    loadInto(0);  // 1/32 on its left output
    SlowRateChange slow;
    if (companion)
        ASSERT_TRUE(host->setPlkEffect(&slow.effect));
    else
        ASSERT_TRUE(host->setEffect(&slow.effect, 1));
    loadInto(2);
    constexpr float kOthers = 2.0f / 32.0f;

    // The audio thread: blocks one after the other, each judged by what
    // the phase was when it started.
    enum Phase { kBefore, kHeld, kReleased };
    std::atomic<int> phase{kBefore};
    std::atomic<bool> stop{false};
    std::atomic<int> heldBlocks{0};
    std::atomic<int> heldBlocksWithTheSlowOne{0};
    std::thread audio([&] {
        std::array<std::array<float, tandorhost::kMaxFrames>, tandorhost::kOutputChannels> own{};
        float* out[tandorhost::kOutputChannels];
        for (int c = 0; c < tandorhost::kOutputChannels; ++c) out[c] = own[c].data();
        while (!stop.load()) {
            const int now = phase.load();
            host->renderBlock(out, nullptr, 256, 0);
            if (now == kHeld) {
                if (own[0][0] != kOthers) heldBlocksWithTheSlowOne.fetch_add(1);
                heldBlocks.fetch_add(1);
            }
        }
    });
    std::thread gui([&] { host->setSampleRate(48000.0); });
    // Whatever happens below, the plug-in is let go and the threads end.
    Finally finish{[&] {
        slow.release();
        gui.join();
        stop.store(true);
        audio.join();
        if (companion)
            host->removePlkEffect();
        else
            host->removeEffect(1);
    }};

    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> hold(slow.mutex);
        return slow.inside;
    })) << "the plug-in was never told the new rate";
    phase.store(kHeld);
    const int callsBefore = slow.processCalls.load();
    ASSERT_TRUE(waitUntil([&] { return heldBlocks.load() >= 50; }))
        << "the render waited for the plug-in's rate change (" << heldBlocks.load() << " blocks)";
    EXPECT_EQ(heldBlocksWithTheSlowOne.load(), 0) << "of " << heldBlocks.load() << " blocks";
    EXPECT_EQ(slow.processCalls.load(), callsBefore) << "processed in the middle of its rate change";

    phase.store(kReleased);
    slow.release();
    // It plays again once it has its rate.
    EXPECT_TRUE(waitUntil([&] { return slow.processCalls.load() > callsBefore; }));
    EXPECT_EQ(slow.processWhileSuspended.load(), 0);
    EXPECT_EQ(slow.rate, 48000.0f);
}

INSTANTIATE_TEST_SUITE_P(Rows, RateChangeSlowPluginTest,
                         testing::Values(SlowPlugin{"Drummer", false}, SlowPlugin{"Companion", true}),
                         [](const testing::TestParamInfo<SlowPlugin>& info) { return info.param.name; });

// What a plug-in holds after the events it received, list by list: (channel,
// note) of every note sounding, whether held down or released while the
// sustain pedal was down, and whether the pedal is down.
struct Held {
    std::set<std::pair<int, int>> notes;
    bool pedal = false;
};

Held heldAfter(const std::vector<enginetest::ReceivedEvent>& events) {
    std::set<std::pair<int, int>> down;
    std::set<std::pair<int, int>> sustained;
    Held held;
    for (const auto& e : events) {
        const int kind = e.status & 0xF0;
        const std::pair<int, int> note{e.status & 15, e.data1};
        if (kind == 0x90 && e.data2 > 0) {
            down.insert(note);
            sustained.erase(note);
        }
        if (kind == 0x80 || (kind == 0x90 && e.data2 == 0)) {
            if (down.erase(note) != 0 && held.pedal) sustained.insert(note);
        }
        if (kind == 0xB0 && e.data1 == 123) {
            down.clear();
            sustained.clear();
        }
        if (kind == 0xB0 && e.data1 == 64) {
            held.pedal = e.data2 >= 64;
            if (!held.pedal) sustained.clear();
        }
    }
    held.notes = down;
    held.notes.insert(sustained.begin(), sustained.end());
    return held;
}

using Message = std::array<int, 3>;  // status, data 1, data 2

// A message for a block: from MIDI input 0, stamped `at` milliseconds (0:
// the block's frame 0; later than the block: its last frame), or from the
// drummer in slot 0 passing it on during its process call at frame `at`.
struct Sent {
    enum From { kInput, kSender } from;
    Message message;
    int at;
};

// A drummer (or the companion), its channel mask, and what the others send
// in a block it plays, in the two blocks it sits out while it changes its
// rate, what its first block back begins with (all of it at frame 0) and
// whether the sustain pedal is down after that.
struct MissedRow {
    const char* name;
    bool companion;
    std::uint16_t channelMask;
    std::vector<Sent> before;
    std::vector<Sent> missed[2];
    std::vector<Message> handed;
    bool pedal;
};
void PrintTo(const MissedRow& row, std::ostream* out) { *out << row.name; }

class RateChangeMissedMidiTest : public RateChangeWhilePlayingTest,
                                 public testing::WithParamInterface<MissedRow> {};

// Once back, the plug-in holds no note, has the pedals, the bend and the
// kit where they were left, and has nothing its masks keep from it: the
// ends at frame 0 of its first block, in the order they came, then the
// latest values.
TEST_P(RateChangeMissedMidiTest, EndsThenTheLatestStateMissedDuringTheChangeComeFirstInItsNextBlock) {
    const MissedRow& row = GetParam();
    testplugins::TestPlugin& sender = loadInto(0);
    testplugins::TestPlugin& drummer = loadInto(1);
    host->setMidiInputEnabled(1, 0, true);
    testplugins::TestPlugin& plk = load();
    ASSERT_TRUE(host->setPlkEffect(plk.effect()));
    if (row.companion)
        host->setPlkChannelMask(row.channelMask);
    else
        host->setMidiChannelMask(row.channelMask, 1);
    testdrummer::TestDrummerControl& changing = *(row.companion ? plk : drummer).control();

    // One block's messages: the input queued, the sender's passed on in
    // its process call, so that the drummer after it gets them in the
    // same block.
    auto play = [&](const std::vector<Sent>& block) {
        testdrummer::TestDrummerControl& c = *sender.control();
        c.eventsToSendCount = 0;
        for (const Sent& sent : block) {
            const auto [status, data1, data2] = sent.message;
            if (sent.from == Sent::kInput) {
                input(status, data1, data2, static_cast<std::uint64_t>(sent.at));
                continue;
            }
            VstMidiEvent event = enginetest::midiEvent(status, data1, data2, 0);
            event.deltaFrames = sent.at;
            c.eventsToSend[c.eventsToSendCount++] = event;
        }
        if (c.eventsToSendCount > 0) c.pendingCommands.fetch_or(testdrummer::kCommandSendEvents);
        render();
    };
    auto messagesOf = [](const std::vector<enginetest::ReceivedEvent>& events) {
        std::vector<Message> out;
        for (const auto& e : events) out.push_back({e.status, e.data1, e.data2});
        return out;
    };

    // Before: it hears what its masks let through (the companion input
    // alone).
    play(row.before);
    std::vector<Message> heard = messagesOf(enginetest::receivedEvents(changing));
    std::vector<Message> meant;
    for (const Sent& sent : row.before) {
        const bool onItsChannel = (row.channelMask >> (sent.message[0] & 15) & 1) != 0;
        if (onItsChannel && !(row.companion && sent.from == Sent::kSender)) meant.push_back(sent.message);
    }
    std::sort(heard.begin(), heard.end());
    std::sort(meant.begin(), meant.end());
    ASSERT_EQ(heard, meant);

    changing.holdSampleRate.store(1);
    std::thread gui([&] { host->setSampleRate(48000.0); });
    Finally finish{[&] {
        changing.holdSampleRate.store(0);
        gui.join();
    }};
    ASSERT_TRUE(waitUntil([&] { return changing.heldInSampleRate.load() != 0; }))
        << "the plug-in was never told the new rate";
    const int listsBefore = changing.eventListCount.load();
    const int callsBefore = changing.processCalls.load();

    // Two blocks it sits out.
    for (const std::vector<Sent>& block : row.missed) play(block);
    EXPECT_EQ(changing.eventListCount.load(), listsBefore) << "MIDI delivered in the middle of a rate change";
    EXPECT_EQ(changing.processCalls.load(), callsBefore);

    changing.holdSampleRate.store(0);
    gui.join();
    finish.run = [] {};
    render();

    const auto back = enginetest::receivedEvents(changing, listsBefore);
    EXPECT_EQ(messagesOf(back), row.handed);
    for (const auto& event : back) {
        EXPECT_EQ(event.list, listsBefore) << "not in its first block back";
        EXPECT_EQ(event.deltaFrames, 0);
    }
    const Held held = heldAfter(enginetest::receivedEvents(changing));
    EXPECT_TRUE(held.notes.empty()) << held.notes.size() << " notes still sounding";
    EXPECT_EQ(held.pedal, row.pedal);
    EXPECT_EQ(changing.processWhileOff.load(), 0);
}

// Notes begun before end while it sits out, from a plug-in and from input,
// one while the sustain pedal holds it, and a note begins and ends; the
// pedal is let go and pressed again, the hi-hat pedal (controller 4) moves
// and the pitch bends. What comes later than frame 0 is handed over at
// frame 0 all the same.
const std::vector<Sent> kNotesBefore = {
    {Sent::kInput, {0x90, 36, 100}, 0}, {Sent::kSender, {0x90, 38, 100}, 0}, {Sent::kSender, {0xB0, 64, 127}, 0}};
const std::vector<Sent> kNotesMissed[2] = {
    {{Sent::kInput, {0x80, 36, 64}, 0},
     {Sent::kInput, {0x90, 40, 100}, 0},
     {Sent::kInput, {0xB0, 4, 20}, 0},
     {Sent::kInput, {0xE0, 0, 30}, 0},
     {Sent::kSender, {0x80, 38, 0}, 100},
     {Sent::kSender, {0x90, 42, 90}, 100}},
    {{Sent::kInput, {0xB0, 4, 90}, 0},
     {Sent::kInput, {0xE0, 0, 50}, 0},
     {Sent::kInput, {0x90, 40, 0}, 5000},  // queued as a note-off at velocity 64, at the last frame
     {Sent::kSender, {0x90, 42, 0}, 200},
     {Sent::kSender, {0xB0, 64, 0}, 200},
     {Sent::kSender, {0xB0, 64, 127}, 210}},
};

// A message from input at frame 0.
Sent inputOf(Message message) { return {Sent::kInput, message, 0}; }

INSTANTIATE_TEST_SUITE_P(
    Rows, RateChangeMissedMidiTest,
    testing::Values(
        // What it would have had, in time order, the plug-ins' before the
        // input's at one frame, as a drummer gets them.
        MissedRow{"Drummer",
                  false,
                  0xFFFF,
                  kNotesBefore,
                  {kNotesMissed[0], kNotesMissed[1]},
                  {{0x80, 36, 64}, {0x80, 38, 0}, {0x90, 42, 0}, {0xB0, 64, 0}, {0x80, 40, 64}, {0xB0, 4, 90},
                   {0xB0, 64, 127}, {0xE0, 0, 50}},
                  true},
        // The companion hears input only.
        MissedRow{"Companion",
                  true,
                  0xFFFF,
                  kNotesBefore,
                  {kNotesMissed[0], kNotesMissed[1]},
                  {{0x80, 36, 64}, {0x80, 40, 64}, {0xB0, 4, 90}, {0xE0, 0, 50}},
                  false},
        // The kit: a bank select waits for the next program change. Here
        // program 5 of bank (1, 3), with bank (1, 4) waiting for the next.
        MissedRow{"BankSelectedAfterTheProgramWaits",
                  false,
                  0xFFFF,
                  {},
                  {{inputOf({0xB0, 0, 1}), inputOf({0xB0, 32, 3}), inputOf({0xC0, 5, 0})}, {inputOf({0xB0, 32, 4})}},
                  {{0xB0, 0, 1}, {0xB0, 32, 3}, {0xC0, 5, 0}, {0xB0, 32, 4}},
                  false},
        // Bank 1 heard before: program 5 comes from it, bank 2 waits.
        MissedRow{"BankHeardBeforeTheProgramMissed",
                  false,
                  0xFFFF,
                  {inputOf({0xB0, 0, 1})},
                  {{inputOf({0xC0, 5, 0})}, {inputOf({0xB0, 0, 2})}},
                  {{0xC0, 5, 0}, {0xB0, 0, 2}},
                  false},
        MissedRow{"TheLastBankAndProgram",
                  false,
                  0xFFFF,
                  {},
                  {{inputOf({0xB0, 0, 1}), inputOf({0xB0, 32, 1}), inputOf({0xC0, 5, 0})},
                   {inputOf({0xB0, 0, 2}), inputOf({0xB0, 32, 2}), inputOf({0xC0, 7, 0})}},
                  {{0xB0, 0, 2}, {0xB0, 32, 2}, {0xC0, 7, 0}},
                  false},
        // On channel 10 alone, it keeps nothing of channel 1: neither the
        // input's bend, program, bank, controllers and note end nor a
        // plug-in's controller.
        MissedRow{"Channel10DrummerKeepsNothingOfChannel1",
                  false,
                  0x0200,
                  {inputOf({0x99, 38, 100}), inputOf({0x90, 36, 100})},
                  {{inputOf({0xE0, 0, 30}), inputOf({0xB0, 0, 1}), inputOf({0xC0, 5, 0}), inputOf({0xB0, 4, 90}),
                    {Sent::kSender, {0xB0, 11, 40}, 100}},
                   {inputOf({0xB0, 7, 100}), inputOf({0xB9, 4, 70}), inputOf({0x89, 38, 64}),
                    inputOf({0x80, 36, 64}), inputOf({0xD0, 20, 0})}},
                  {{0x89, 38, 64}, {0xB9, 4, 70}},
                  false},
        MissedRow{"Channel10CompanionKeepsNothingOfChannel1",
                  true,
                  0x0200,
                  {inputOf({0x99, 38, 100}), inputOf({0x90, 36, 100})},
                  {{inputOf({0xE0, 0, 30}), inputOf({0xB0, 0, 1}), inputOf({0xC0, 5, 0}), inputOf({0xB0, 4, 90})},
                   {inputOf({0xB0, 7, 100}), inputOf({0xB9, 4, 70}), inputOf({0x89, 38, 64}),
                    inputOf({0x80, 36, 64}), inputOf({0xD0, 20, 0})}},
                  {{0x89, 38, 64}, {0xB9, 4, 70}},
                  false}),
    [](const testing::TestParamInfo<MissedRow>& info) { return info.param.name; });

// A plug-in that throws in one call of the change.
struct Failing {
    const char* name;
    std::int32_t calls;  // testdrummer::RateCall bits
    bool playsOn;        // switched on again at once
    bool refuses;        // left at the old rate
};
void PrintTo(const Failing& row, std::ostream* out) { *out << row.name; }

class RateChangeFailingPluginTest : public RateChangeWhilePlayingTest,
                                    public testing::WithParamInterface<Failing> {};

TEST_P(RateChangeFailingPluginTest, SwitchedOnAgainOrLeftOutNeverProcessedOrHandedMidiWhileOff) {
    const Failing row = GetParam();
    enginetest::LogCapture log;
    testdrummer::TestDrummerControl& failing = *loadInto(1).control();
    testdrummer::TestDrummerControl& other = *loadInto(2).control();
    render();
    failing.throwInRateCalls.store(row.calls);

    const int dispatchesBefore = failing.dispatchCount.load();
    host->setSampleRate(48000.0);
    // Every call came, one after the other, whichever threw.
    const int dispatches = failing.dispatchCount.load();
    std::vector<std::pair<VstInt32, VstIntPtr>> calls;
    for (int k = dispatchesBefore; k < dispatches && k < testdrummer::kMaxDispatchRecords; ++k) {
        const auto& d = failing.dispatches[k];
        if (d.opcode == effMainsChanged || d.opcode == effSetSampleRate)
            calls.emplace_back(d.opcode, d.opcode == effMainsChanged ? d.value : 0);
    }
    EXPECT_EQ(calls, (std::vector<std::pair<VstInt32, VstIntPtr>>{
                         {effMainsChanged, 0}, {effSetSampleRate, 0}, {effMainsChanged, 1}}));
    // Named: the line is all the user has to go on.
    EXPECT_TRUE(std::any_of(log.records.begin(), log.records.end(),
                            [](const auto& record) {
                                return record.text.rfind("Drummer 2: Serious error in ", 0) == 0;
                            }))
        << "the failure was not logged with the drummer's name";
    EXPECT_EQ(host->switchedOffPlugins(), row.playsOn ? 0u : 1u << 1);
    EXPECT_EQ(host->rateRefusedPlugins(), row.refuses ? 1u << 1 : 0u);

    // MIDI from input and Start and Stop, to all and to it alone: none of
    // it reaches a plug-in that is off.
    host->setMidiInputEnabled(1, 0, true);
    host->setMidiInputEnabled(2, 0, true);
    const int listsBefore = failing.eventListCount.load();
    const int othersListsBefore = other.eventListCount.load();
    const int callsBefore = failing.processCalls.load();
    const int othersBefore = other.processCalls.load();
    for (int k = 0; k < 10; ++k) {
        input(0x90, 36, 100);
        render();
    }
    EXPECT_EQ(host->sendStart(true, 2), -1);
    EXPECT_EQ(host->sendStop(false, 1), -1);
    EXPECT_EQ(host->toggleStartStop(false, 1), -1);
    EXPECT_EQ(other.processCalls.load(), othersBefore + 10);
    EXPECT_EQ(other.eventListCount.load(), othersListsBefore + 11);
    EXPECT_EQ(failing.processCalls.load(), row.playsOn ? callsBefore + 10 : callsBefore);
    EXPECT_EQ(failing.eventListCount.load(), row.playsOn ? listsBefore + 13 : listsBefore)
        << "MIDI handed to a plug-in that is off";
    EXPECT_EQ(failing.processWhileOff.load(), 0) << "processed while switched off";

    // Another try at the same rate leaves one that plays alone and
    // switches on one that was left off, once it takes it.
    failing.throwInRateCalls.store(0);
    const int switchesBefore = testdrummer::countDispatches(failing, effMainsChanged);
    EXPECT_TRUE(host->switchOnAgain());
    EXPECT_EQ(testdrummer::countDispatches(failing, effMainsChanged), switchesBefore + (row.playsOn ? 0 : 2));
    if (!row.playsOn) {
        EXPECT_EQ(failing.sampleRate, 48000.0f);
    }
    EXPECT_EQ(host->switchedOffPlugins(), 0u);
    // Only a plug-in that was off is told the rate again.
    EXPECT_EQ(host->rateRefusedPlugins(), row.refuses && row.playsOn ? 1u << 1 : 0u);
    render();
    EXPECT_GT(failing.processCalls.load(), row.playsOn ? callsBefore + 10 : callsBefore);

    // A later change it takes keeps it on.
    host->setSampleRate(44100.0);
    render();
    EXPECT_EQ(failing.sampleRate, 44100.0f);
    EXPECT_EQ(host->rateRefusedPlugins(), 0u);
    EXPECT_EQ(failing.processWhileOff.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RateChangeFailingPluginTest,
    testing::Values(Failing{"MainsOff", testdrummer::kRateCallMainsOff, true, true},
                    Failing{"SampleRate", testdrummer::kRateCallSampleRate, true, true},
                    Failing{"MainsOn", testdrummer::kRateCallMainsOn, false, false},
                    Failing{"All", testdrummer::kRateCallMainsOff | testdrummer::kRateCallSampleRate |
                                       testdrummer::kRateCallMainsOn,
                            false, true}),
    [](const testing::TestParamInfo<Failing>& info) { return info.param.name; });

// A drummer whose effMainsChanged 1 waits until the drummer in slot 0 is
// held in a process call: the block it holds has taken every slot behind
// it as playing.
struct Pacer {
    Pacer(testdrummer::TestDrummerControl& ahead) : ahead(ahead) {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
        effect.numOutputs = 2;
        effect.object = this;
    }
    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float) {
        auto* self = static_cast<Pacer*>(effect->object);
        if (opcode == effMainsChanged && value == 1 && self->armed.exchange(false)) {
            self->ahead.holdProcess.store(1);
            self->aheadHeld = waitUntil([self] { return self->ahead.heldInProcess.load() != 0; });
        }
        return 0;
    }
    static void process(AEffect*, float**, float**, VstInt32) {}

    AEffect effect{};
    testdrummer::TestDrummerControl& ahead;
    std::atomic<bool> armed{true};
    bool aheadHeld = false;  // the GUI thread's, read after it is joined
};

// A block that took a drummer as playing before the change began may still
// be under way, held up by a slow drummer ahead of it: the change waits for
// that block rather than switch the drummer off under it, where the block
// would wait on the drummer's lock for as long as it takes over the change.
TEST_F(RateChangeWhilePlayingTest, TheChangeWaitsForABlockThatTookTheDrummerAsPlaying) {
    testdrummer::TestDrummerControl& slowAhead = *loadInto(0).control();
    Pacer pacer(slowAhead);
    ASSERT_TRUE(host->setEffect(&pacer.effect, 1));
    testdrummer::TestDrummerControl& changing = *loadInto(2).control();
    changing.holdSampleRate.store(1);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            render();
            blocks.fetch_add(1);
        }
    });
    std::atomic<pid_t> guiThread{0};
    std::thread gui([&] {
        guiThread.store(currentThreadId());
        host->setSampleRate(48000.0);
    });
    Finally finish{[&] {
        slowAhead.holdProcess.store(0);
        changing.holdSampleRate.store(0);
        gui.join();
        stop.store(true);
        audio.join();
        host->removeEffect(1);
    }};

    // The drummer's change has begun (its flag is set) while the block the
    // pacer held is under way.
    ASSERT_TRUE(waitUntil([&] { return slot(2)->rateChanging.load() != 0; }));
    ASSERT_TRUE(slowAhead.heldInProcess.load() != 0);
    // Now the change either waits for that block (asleep on the host lock)
    // or has gone on into the drummer's calls.
    ASSERT_TRUE(waitUntil([&] {
        return changing.heldInSampleRate.load() != 0 || threadState(guiThread.load()) == 'S';
    }));
    EXPECT_EQ(changing.heldInSampleRate.load(), 0)
        << "the drummer was switched off under a block that took it as playing";
    slowAhead.holdProcess.store(0);

    // The block ends, and the render plays on without the drummer for as
    // long as it takes over the change.
    ASSERT_TRUE(waitUntil([&] { return changing.heldInSampleRate.load() != 0; }));
    const int before = blocks.load();
    EXPECT_TRUE(waitUntil([&] { return blocks.load() >= before + 50; }))
        << "the render waited on the drummer's change (" << blocks.load() - before << " blocks)";
    changing.holdSampleRate.store(0);
    gui.join();
    finish.run = [&] {
        stop.store(true);
        audio.join();
        host->removeEffect(1);
    };
    EXPECT_TRUE(pacer.aheadHeld);
    EXPECT_EQ(changing.processWhileOff.load(), 0);
    EXPECT_EQ(changing.sampleRate, 48000.0f);
}

}  // namespace
