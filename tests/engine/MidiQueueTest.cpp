/*
 * Tests the engine's MIDI path from MidiEvent to a block's VstEvents. MidiEvent turns silent
 * note-ons into note-offs, and queueMidi appends channel messages as word pairs of message and
 * timestamp. buildBlockEvents turns the first words into plug-in events with frame offsets, and
 * shiftQueue drops the consumed words while keeping any added meanwhile. A full queue drops new
 * events until a rendered block empties it, and playNote queues the host's own notes.
 */
#include "EngineFixture.h"

namespace {

using enginetest::EngineTest;

// Packs status, data1, data2 and port into bytes 0 to 3; message(0x99, 36, 0, 3) is 0x03002499.
std::uint64_t message(int status, int data1, int data2, int port = 0) {
    return static_cast<std::uint64_t>(status) | static_cast<std::uint64_t>(data1) << 8 |
           static_cast<std::uint64_t>(data2) << 16 | static_cast<std::uint64_t>(port) << 24;
}

TEST(MidiEventTest, SilentNoteOnBecomesNoteOffVelocity64) {
    struct Case {
        std::uint64_t in, out;
    };
    // A note-on with velocity 0 becomes 0x8n with velocity 0x40 and its port byte cleared;
    // velocity 1, note-off, controller and aftertouch messages stay as they are.
    const Case cases[] = {
        {message(0x90, 60, 0), message(0x80, 60, 0x40)},
        {message(0x99, 36, 0, 3), message(0x89, 36, 0x40)},  // input byte cleared
        {message(0x90, 60, 1), message(0x90, 60, 1)},
        {message(0x80, 60, 0), message(0x80, 60, 0)},
        {message(0xB0, 4, 0), message(0xB0, 4, 0)},
        {message(0xA0, 60, 0), message(0xA0, 60, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MidiEvent(c.in).getMessage(), c.out) << std::hex << c.in;
        MidiEvent event;
        event.setMessage(c.in);
        EXPECT_EQ(event.getMessage(), c.out);
        EXPECT_EQ(event.timeStamp, 0u);
    }
    // A port set after the conversion is written into byte 3 of the converted message.
    MidiEvent event(message(0x90, 60, 0));
    event.setPort(5);
    EXPECT_EQ(event.getMessage(), message(0x80, 60, 0x40, 5));
    event.setPort(HOST_MIDI_PORT);
    EXPECT_EQ(event.getMessage(), message(0x80, 60, 0x40, HOST_MIDI_PORT));
}

class MidiQueueTest : public EngineTest {
protected:
    void queue(std::uint64_t msg, std::uint64_t stamp = 0) {
        MidiEvent event(msg);
        event.timeStamp = stamp;
        host->queueMidi(&event, 1);
    }
};

TEST_F(MidiQueueTest, OnlyChannelMessagesEnterTheQueue) {
    struct Case {
        int status;
        bool queued;
    };
    // Statuses 0x80 to 0xEF are queued as two words each; system messages from 0xF0 up and data
    // bytes below 0x80 are not.
    const Case cases[] = {
        {0x80, true},  {0x90, true},  {0xB5, true},  {0xEF, true},  {0xF0, false},
        {0xF7, false}, {0xF8, false}, {0xFA, false}, {0xFF, false}, {0x7F, false},
        {0x00, false}, {0x3C, false},
    };
    for (const Case& c : cases) {
        const int before = host->queueFill.load();
        queue(message(c.status, 1, 2));
        EXPECT_EQ(host->queueFill.load() - before, c.queued ? 2 : 0) << std::hex << c.status;
    }
    // A null event list adds nothing, leaving the 8 words of the four accepted channel messages.
    host->queueMidi(nullptr, 1);
    EXPECT_EQ(host->queueFill.load(), 8);
}

TEST_F(MidiQueueTest, QueueDropsEventsWhenFullAndAcceptsAgainAfterABlock) {
    // kQueueEntries entries fill 4000 words at two per entry; the extra event is dropped, so the
    // last timestamp stays 1999.
    for (int k = 0; k < tandorhost::kQueueEntries; ++k) queue(message(0x90, k % 128, 100), k);
    EXPECT_EQ(host->queueFill.load(), 4000);
    queue(message(0x90, 1, 1), 99999);
    EXPECT_EQ(host->queueFill.load(), 4000);
    EXPECT_EQ(host->queue[3999], static_cast<std::uint64_t>(1999));

    // A block takes all 2000 entries; the queue accepts again.
    testplugins::TestPlugin& drummer = loadInto(0);
    host->setMidiInputEnabled(0, 0, true);
    std::vector<std::vector<float>> buffers(tandorhost::kOutputChannels,
                                            std::vector<float>(tandorhost::kMaxFrames));
    float* outputs[tandorhost::kOutputChannels];
    for (int c = 0; c < tandorhost::kOutputChannels; ++c) outputs[c] = buffers[c].data();
    // One rendered block consumes all 2000 entries and hands them to the plug-in in slot 0, so the
    // next event queued starts at word 0.
    host->renderBlock(outputs, nullptr, 256, 0);
    EXPECT_EQ(host->queueFill.load(), 0);
    EXPECT_EQ(drummer.control()->eventLists[0].numEvents, 2000);
    queue(message(0x91, 2, 3), 7);
    EXPECT_EQ(host->queueFill.load(), 2);
    EXPECT_EQ(host->queue[0], message(0x91, 2, 3));
}

TEST_F(MidiQueueTest, EntriesQueuedDuringABlockStayForTheNext) {
    queue(message(0x90, 1, 1));
    queue(message(0x90, 2, 1));
    const int words = host->queueFill.load();
    // The block is built from the words counted before; the entry queued afterwards with stamp 42
    // is kept by shiftQueue and moved to the front.
    VstEvents* events = host->buildBlockEvents(words, 0, 256);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->numEvents, 2);
    queue(message(0x90, 3, 1), 42);
    host->shiftQueue(words);
    ASSERT_EQ(host->queueFill.load(), 2);
    EXPECT_EQ(host->queue[0], message(0x90, 3, 1));
    EXPECT_EQ(host->queue[1], 42u);
    // Zero words build no event list at all.
    EXPECT_EQ(host->buildBlockEvents(0, 0, 256), nullptr);
}

TEST_F(MidiQueueTest, BlockEventsCarryTheMessageAndItsFrameOffset) {
    struct Case {
        std::uint64_t blockTime;
        std::uint64_t stamp;
        int frames;
        int deltaFrames;
    };
    // The cases fit floor((stamp − blockTime) × 44.1) capped at frames − 1: stamp 5 gives 220,
    // stamp 10 in 440 frames gives 441, which is capped to 439, and a stamp before the block time
    // lands on the last frame.
    const Case cases[] = {
        {0, 0, 256, 0},        {0, 1, 256, 44},     {0, 5, 256, 220},   {0, 6, 256, 255},
        {0, 5000, 256, 255},   {100, 100, 256, 0},  {100, 102, 256, 88}, {100, 99, 256, 255},
        {0, 10, 440, 439},     {0, 9, 440, 396},    {0, 3, 1, 0},
    };
    for (const Case& c : cases) {
        queue(message(0x99, 38, 77, 4), c.stamp);
        VstEvents* events = host->buildBlockEvents(2, c.blockTime, c.frames);
        ASSERT_NE(events, nullptr);
        ASSERT_EQ(events->numEvents, 1);
        const auto* event = reinterpret_cast<const VstMidiEvent*>(events->events[0]);
        EXPECT_EQ(event->deltaFrames, c.deltaFrames) << "stamp " << c.stamp << " block " << c.blockTime;
        EXPECT_EQ(event->type, kVstMidiType);
        EXPECT_EQ(event->byteSize, 32);
        EXPECT_EQ(event->flags, 1);
        EXPECT_EQ(event->noteLength, 0);
        EXPECT_EQ(event->noteOffset, 0);
        EXPECT_EQ(static_cast<unsigned char>(event->midiData[0]), 0x99);
        EXPECT_EQ(event->midiData[1], 38);
        EXPECT_EQ(event->midiData[2], 77);
        // The port byte travels in midiData[3].
        EXPECT_EQ(event->midiData[3], 4);
        EXPECT_EQ(event->detune, 0);
        EXPECT_EQ(event->noteOffVelocity, 0);
        // Removing the entry lets each case start from an empty queue.
        host->shiftQueue(2);
    }
}

TEST_F(MidiQueueTest, PlayNoteQueuesAHostNoteOnChannel3) {
    // The host plays on channel 3 (0x92) with the host port in byte 3 and stamp 0; velocity 0 is
    // queued as note-off 0x82 with velocity 0x40.
    host->playNote(36, 100);
    host->playNote(38, 0);
    ASSERT_EQ(host->queueFill.load(), 4);
    EXPECT_EQ(host->queue[0], message(0x92, 36, 100, HOST_MIDI_PORT));
    EXPECT_EQ(host->queue[1], 0u);
    EXPECT_EQ(host->queue[2], message(0x82, 38, 0x40, HOST_MIDI_PORT));
}

}  // namespace
