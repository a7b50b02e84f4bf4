/*
 * Drives MidiHost against a fake PortMidi backend and checks what lands in the engine's MIDI
 * queue. Each test registers devices in the fixture and starts the host with init, calling setHost
 * first when a receiver is needed. It then opens inputs by input ordinal or by name, pushes
 * timestamped messages into the fake, and calls tick to run one poll. The queue holds word pairs,
 * message then timestamp, and the top byte of each message carries that input's position in the
 * opened list. Later tests cover failure logging, the sixteen-input cap, channel masks, the
 * closing order, and a threaded poll racing the GUI thread's reopening.
 */
#include "engine/midi/MidiHost.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeMidiBackend.h"
#include "LogCapture.h"
#include "engine/host/tandorHost.h"

namespace {

// Packs a short message with status in the low byte, note in the second and velocity in the third;
// noteOn(9, 38, 100) gives 0x642699.
constexpr PmMessage noteOn(int channel, int note, int velocity)
{
    return 0x90 | channel | (note << 8) | (velocity << 16);
}

// One entry of the engine's MIDI queue.
struct Queued {
    uint64_t message;
    uint64_t timestamp;
    bool operator==(const Queued&) const = default;
};

// Reads the queue as pairs up to queueFill; the w + 1 bound skips a trailing odd word, so half an
// entry is never reported.
std::vector<Queued> queued(const tandorhost& engine)
{
    std::vector<Queued> entries;
    for (int w = 0; w + 1 < engine.queueFill; w += 2)
        entries.push_back({engine.queue[w], engine.queue[w + 1]});
    return entries;
}

class MidiHostTest : public ::testing::Test {
protected:
    // Registration order fixes the input ordinals: A is input 0 and B input 1, because the output
    // added between them is not counted among inputs.
    MidiHostTest()
    {
        inA = midi.addDevice("Drum Module A", true);
        outX = midi.addDevice("Synth Out", false);
        inB = midi.addDevice("Pad Controller B", true);
    }

    // An open host: the timer started, the engine set as receiver.
    void start()
    {
        host.setHost(&engine);
        ASSERT_TRUE(host.init());
    }

    // Returns the ordinals in opened-list order; an input's position in this list is the index its
    // messages carry in the top byte.
    std::vector<int> opened() const
    {
        return std::vector<int>(host.openedInputs.begin(), host.openedInputs.end());
    }

    LogCapture log;
    tandorhost engine;
    FakeMidiBackend midi;
    MidiHost host{midi};
    int inA = -1, outX = -1, inB = -1;
};

TEST_F(MidiHostTest, InitStartsTwoMillisecondPollThenPortMidi)
{
    start();
    EXPECT_TRUE(midi.timerRunning);
    EXPECT_EQ(midi.timerResolution, 2);
    EXPECT_EQ(midi.initializeCalls, 1);
}

// A timer that fails to start ends init before PortMidi is initialised, with nothing logged; only
// the PortMidi error is logged.
TEST_F(MidiHostTest, InitFailures)
{
    midi.timerStarts = false;
    EXPECT_FALSE(host.init());
    EXPECT_EQ(midi.initializeCalls, 0);
    EXPECT_TRUE(log.lines().empty());

    midi.timerStarts = true;
    midi.initializeResult = pmHostError;
    EXPECT_FALSE(host.init());
    EXPECT_TRUE(log.contains("MidiHost: could not initialize!"));
}

TEST_F(MidiHostTest, NoteOnVelocityZeroArrivesAsNoteOff64WithInputIndex)
{
    start();
    wxArrayInt ordinals;
    ordinals.Add(1);   // input B first: input index 0
    ordinals.Add(0);   // input A second: input index 1
    ASSERT_TRUE(host.openNewDevice(ordinals));
    EXPECT_EQ(opened(), std::vector<int>({1, 0}));

    // A velocity-0 note-on becomes a note-off on the same channel with velocity 0x40, while
    // velocity 100 passes unchanged; each then gains its input index in bits 24 to 31.
    midi.push(inA, noteOn(9, 38, 0), 1234);
    midi.push(inA, noteOn(9, 38, 100), 1240);
    midi.push(inB, noteOn(0, 36, 0), 1250);
    midi.tick();

    // Input B is polled first (list order), each input drained in turn.
    const std::vector<Queued> expected = {
        {0x80 | (36 << 8) | (0x40 << 16) | (0u << 24), 1250},
        {0x89 | (38 << 8) | (0x40 << 16) | (1u << 24), 1234},
        {0x99 | (38 << 8) | (100 << 16) | (1u << 24), 1240},
    };
    EXPECT_EQ(queued(engine), expected);
}

TEST_F(MidiHostTest, OpenDevicesByNamePrunesAbsentNamesInPlace)
{
    start();
    wxArrayString names;
    names.Add("Pad Controller B");
    names.Add("Unplugged Keyboard");
    names.Add("Synth Out");          // a device, but not an input
    names.Add("Drum Module A");
    // Absent names and the output's name are removed from the array in place; the rest keep their
    // order and open in it, so B gets index 0 and A index 1.
    ASSERT_TRUE(host.openDevicesByName(names));
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_EQ(names[0], "Pad Controller B");
    EXPECT_EQ(names[1], "Drum Module A");
    EXPECT_EQ(opened(), std::vector<int>({1, 0}));

    midi.push(inA, noteOn(0, 40, 90));
    midi.tick();
    ASSERT_EQ(queued(engine).size(), 1u);
    // A's messages carry index 1, its position after B.
    EXPECT_EQ(queued(engine)[0].message >> 24, 1u);
}

TEST_F(MidiHostTest, OpenDevicesByNameWithoutDevicesFailsAndKeepsNames)
{
    start();
    // With a device count of 0, opening by name fails before any name is pruned.
    midi.countResult = 0;
    wxArrayString names;
    names.Add("Drum Module A");
    EXPECT_FALSE(host.openDevicesByName(names));
    EXPECT_EQ(names.GetCount(), 1u);
}

TEST_F(MidiHostTest, SameOrdinalTwiceOpensOnce)
{
    start();
    wxArrayInt ordinals;
    ordinals.Add(0);
    ordinals.Add(0);
    // The repeated ordinal opens no second stream, and the call still succeeds.
    EXPECT_TRUE(host.openNewDevice(ordinals));
    EXPECT_EQ(opened(), std::vector<int>({0}));
    EXPECT_EQ(midi.openStreamCount(), 1);
}

TEST_F(MidiHostTest, EmptyOrdinalsCloseEverythingAndFail)
{
    start();
    wxArrayInt ordinals;
    ordinals.Add(0);
    ordinals.Add(1);
    ASSERT_TRUE(host.openNewDevice(ordinals));
    ASSERT_EQ(midi.openStreamCount(), 2);

    // An empty ordinal list closes the open streams, logs and returns false; the tick afterwards
    // polls no closed stream.
    EXPECT_FALSE(host.openNewDevice(wxArrayInt()));
    EXPECT_TRUE(log.contains("MidiHost: could not open MIDI device"));
    EXPECT_EQ(midi.openStreamCount(), 0);
    EXPECT_TRUE(host.openedInputs.IsEmpty());
    midi.tick();
    EXPECT_EQ(midi.closedStreamUses, 0);
}

TEST_F(MidiHostTest, FailedOpenPartWayClosesWhatItOpened)
{
    // The third argument makes this device fail to open; as the third input it has input ordinal
    // 2.
    const int broken = midi.addDevice("Broken Interface", true, true);   // input ordinal 2
    start();
    wxArrayInt ordinals;
    ordinals.Add(0);
    ordinals.Add(2);
    ordinals.Add(1);
    // Ordinal 0 opens before 2 fails, so the host must close what it opened: no stream stays open
    // and the list is empty.
    EXPECT_FALSE(host.openNewDevice(ordinals));
    EXPECT_EQ(midi.openStreamCount(), 0);
    EXPECT_TRUE(host.openedInputs.IsEmpty());
    EXPECT_EQ(midi.openStream(broken), nullptr);

    // The next open starts from a clean list.
    ordinals.RemoveAt(1);
    // With ordinal 2 removed the list is {0, 1}, and both open in that order.
    EXPECT_TRUE(host.openNewDevice(ordinals));
    EXPECT_EQ(opened(), std::vector<int>({0, 1}));
    EXPECT_EQ(midi.openStreamCount(), 2);
}

TEST_F(MidiHostTest, EveryOpenedInputFiltersSysexAndActiveSensing)
{
    start();
    wxArrayInt ordinals;
    ordinals.Add(0);
    ordinals.Add(1);
    ASSERT_TRUE(host.openNewDevice(ordinals));
    for (int device : {inA, inB}) {
        ASSERT_NE(midi.openStream(device), nullptr);
        // Each opened stream asks PortMidi to filter active sensing and sysex.
        EXPECT_EQ(midi.openStream(device)->filters, PM_FILT_ACTIVE | PM_FILT_SYSEX);
    }
}

TEST_F(MidiHostTest, AtMostSixteenInputsCarryIndexes)
{
    std::vector<int> devices;
    for (int i = 0; i < 18; ++i)
        devices.push_back(midi.addDevice("Input " + std::to_string(i), true));
    start();
    wxArrayInt ordinals;
    for (int k = 2; k < 20; ++k)   // the 18 added inputs follow A and B
        ordinals.Add(k);
    // Ordinals 2 to 19 are the 18 added inputs; only the first 16 are opened, devices[16] and
    // devices[17] stay closed, and the call still succeeds.
    ASSERT_TRUE(host.openNewDevice(ordinals));
    EXPECT_EQ(host.openedInputs.GetCount(), 16u);
    EXPECT_EQ(midi.openStream(devices[16]), nullptr);
    EXPECT_EQ(midi.openStream(devices[17]), nullptr);

    for (int device : devices)
        midi.push(device, noteOn(0, 42, 80));
    midi.tick();
    const auto entries = queued(engine);
    ASSERT_EQ(entries.size(), 16u);
    // Entry i carries index i, so the indexes run 0 to 15 and the pushes on the two unopened
    // inputs never reach the queue.
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].message >> 24, i);
}

TEST_F(MidiHostTest, BufferOverflowDeliversNothingAndReadingGoesOn)
{
    start();
    wxArrayInt ordinals;
    ordinals.Add(0);
    ASSERT_TRUE(host.openNewDevice(ordinals));
    // The overflow itself adds no entry; the note pushed after it is still read on the same tick,
    // unchanged in its low 24 bits.
    midi.overflow(inA);
    midi.push(inA, noteOn(0, 50, 70));
    midi.tick();
    ASSERT_EQ(queued(engine).size(), 1u);
    EXPECT_EQ(queued(engine)[0].message & 0xFFFFFF, static_cast<uint64_t>(noteOn(0, 50, 70)));
}

TEST_F(MidiHostTest, EventsWithoutReceiverAreDropped)
{
    // init without setHost: the input opens and is polled, but with no receiver nothing is queued.
    ASSERT_TRUE(host.init());
    wxArrayInt ordinals;
    ordinals.Add(0);
    ASSERT_TRUE(host.openNewDevice(ordinals));
    midi.push(inA, noteOn(0, 50, 70));
    midi.tick();
    EXPECT_TRUE(queued(engine).empty());
}

TEST_F(MidiHostTest, InputNamesAreListedCutToLength)
{
    // A 44-character name; with 33-byte buffers prefilled with '#', the cut must leave 32 'x'
    // followed by a terminating zero.
    midi.addDevice(std::string(40, 'x') + "tail", true);
    start();
    std::vector<std::vector<char>> storage(static_cast<size_t>(host.getDeviceCount()), std::vector<char>(33, '#'));
    std::vector<char*> names;
    for (auto& buffer : storage)
        names.push_back(buffer.data());
    // Only the three inputs are listed, in ordinal order; the output is skipped.
    ASSERT_EQ(host.getInputNames(names.data(), 32), 3);
    EXPECT_STREQ(names[0], "Drum Module A");
    EXPECT_STREQ(names[1], "Pad Controller B");
    EXPECT_EQ(std::string(names[2]), std::string(32, 'x'));

    // A negative device count lists nothing and returns 0.
    midi.countResult = -5;
    EXPECT_EQ(host.getInputNames(names.data(), 32), 0);
}

TEST_F(MidiHostTest, LogsItsFailures)
{
    // setHost(nullptr) is logged, Open(99) logs the number it was given, and Open on the output
    // device fails without a message.
    host.setHost(nullptr);
    EXPECT_TRUE(log.contains("MidiHost: Could not set host"));
    EXPECT_FALSE(host.Open(99));
    EXPECT_TRUE(log.contains("MidiHost: Could not open input device (99)."));
    EXPECT_FALSE(host.Open(outX));   // not an input: no message
    // As a 32-bit two's complement value, -999 is 0xfffffc19, which is the form the log writes the
    // count in.
    midi.countResult = -9999 + 9000;   // -999
    wxArrayInt ordinals;
    ordinals.Add(0);
    EXPECT_FALSE(host.openNewDevice(ordinals));
    EXPECT_TRUE(log.contains("MidiHost: Pa_CountDevices returned 0xfffffc19"));
}

TEST_F(MidiHostTest, SetChannelMaskReachesOnlyListedInputs)
{
    start();
    wxArrayInt ordinals;
    ordinals.Add(1);
    ASSERT_TRUE(host.openNewDevice(ordinals));
    // List position 0 is B, so 0x70005 reaches B's stream cut to 16 bits as 0x0005; positions 1
    // and -1 lie outside the one-entry list and change nothing.
    host.setChannelMask(0, 0x70005);
    host.setChannelMask(1, 0x1);
    host.setChannelMask(-1, 0x1);
    EXPECT_EQ(midi.openStream(inB)->channelMask, 0x0005);
}

TEST_F(MidiHostTest, CloseWithoutInputsLeavesTimerAndDestructionStopsIt)
{
    {
        // A host that never opened an input: close returns true but neither stops the timer nor
        // terminates PortMidi, and the destructor at scope end stops the timer.
        MidiHost idle{midi};
        ASSERT_TRUE(idle.init());
        EXPECT_TRUE(idle.close());
        EXPECT_TRUE(midi.timerRunning);
        EXPECT_EQ(midi.terminateCalls, 0);
    }
    EXPECT_FALSE(midi.timerRunning);
}

TEST_F(MidiHostTest, CloseStopsTimerThenClosesInputsAndPortMidi)
{
    start();
    wxArrayInt ordinals;
    ordinals.Add(0);
    ordinals.Add(1);
    ASSERT_TRUE(host.openNewDevice(ordinals));
    // After close the timer is stopped, every stream is closed, PortMidi is terminated once and
    // the opened list is empty.
    EXPECT_TRUE(host.close());
    EXPECT_FALSE(midi.timerRunning);
    EXPECT_EQ(midi.openStreamCount(), 0);
    EXPECT_EQ(midi.terminateCalls, 1);
    EXPECT_TRUE(host.openedInputs.IsEmpty());
}

// PortTime's thread polls every millisecond while the GUI thread keeps
// changing the device list: no poll may touch a stream being closed.
TEST_F(MidiHostTest, PollNeverUsesAStreamTheGuiCloses)
{
    // Moves the poll onto a real timer thread, so ticks run alongside the openNewDevice calls
    // below.
    midi.useTimerThread();
    start();
    // At least 300 ms of changes, and on until the poll has delivered
    // something (a busy machine may hold its thread back for a while).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int round = 0;
    // Runs at least 300 ms, then on until the queue holds an entry, giving up after 30 s.
    while (std::chrono::steady_clock::now() < until ||
           (engine.queueFill.load() == 0 && std::chrono::steady_clock::now() < giveUp)) {
        wxArrayInt ordinals;
        // Rounds alternate between inputs 0 and 1, and every third round opens both, so streams
        // keep closing and reopening while the poll runs.
        ordinals.Add(round % 2);
        if (round % 3 == 0)
            ordinals.Add((round + 1) % 2);
        ASSERT_TRUE(host.openNewDevice(ordinals));
        for (int i = 0; i < 20; ++i) {
            midi.push(inA, noteOn(0, 36, 100));
            midi.push(inB, noteOn(1, 38, 100));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ++round;
    }
    EXPECT_TRUE(host.close());
    // closedStreamUses counts polls of a closed stream; zero means no reopening ever exposed one.
    EXPECT_EQ(midi.closedStreamUses, 0);
    EXPECT_GT(engine.queueFill, 0);
}

}  // namespace
