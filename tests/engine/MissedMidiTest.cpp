// What a plug-in that sat blocks out is handed in its next block: of the
// MIDI it missed, the ends and channel-mode messages in the order they
// came, then the latest state, all at frame 0 and ahead of that block's own.
#include "EngineFixture.h"
#include "engine/midi/MissedMidi.h"
#include "engine/midi/VstEventList.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Message = std::array<int, 3>;  // status, data 1, data 2

std::vector<VstMidiEvent> messages(const std::vector<Message>& list) {
    std::vector<VstMidiEvent> out;
    int frame = 0;
    for (const Message& m : list) {
        VstMidiEvent event = enginetest::midiEvent(m[0], m[1], m[2], 3);
        // Anywhere in the block it was missed in.
        event.deltaFrames = frame;
        frame += 37;
        out.push_back(event);
    }
    return out;
}

TEST(MissedMidi, EndsInTheirOrderThenTheLatestStateAtFrameZero) {
    struct Case {
        const char* name;
        std::vector<Message> missed;
        std::vector<Message> handed;
    };
    const Case cases[] = {
        {"nothing missed", {}, {}},
        {"a note begun and ended: its end only",
         {{0x90, 36, 100}, {0x80, 36, 64}}, {{0x80, 36, 64}}},
        {"the latest end of a note, where it came",
         {{0x80, 36, 10}, {0x81, 38, 64}, {0x90, 36, 0}}, {{0x81, 38, 64}, {0x90, 36, 0}}},
        {"the channel-mode messages are ends; local control is not kept",
         {{0xB0, 120, 0}, {0xB0, 122, 0}, {0xB1, 123, 0}, {0xB2, 124, 0}, {0xB2, 127, 0}},
         {{0xB0, 120, 0}, {0xB1, 123, 0}, {0xB2, 124, 0}, {0xB2, 127, 0}}},
        {"the hi-hat pedal, the pitch bend and channel pressure: the latest of each channel",
         {{0xB0, 4, 10}, {0xE0, 0, 30}, {0xB1, 4, 70}, {0xB0, 4, 90}, {0xD0, 20, 0}, {0xE0, 5, 50}, {0xD0, 40, 0}},
         {{0xB0, 4, 90}, {0xD0, 40, 0}, {0xE0, 5, 50}, {0xB1, 4, 70}}},
        {"a note's end before the state that came before it",
         {{0xB0, 4, 10}, {0x80, 42, 64}}, {{0x80, 42, 64}, {0xB0, 4, 10}}},
        {"the sustain pedal let go and pressed again: the release ends, the press follows",
         {{0xB0, 64, 127}, {0xB0, 64, 0}, {0xB0, 64, 100}}, {{0xB0, 64, 0}, {0xB0, 64, 100}}},
        {"the sustain pedal pressed and let go: the release only",
         {{0xB0, 64, 127}, {0xB0, 64, 10}}, {{0xB0, 64, 10}}},
        {"poly pressure: the latest per key",
         {{0xA0, 49, 100}, {0xA0, 57, 127}, {0xA0, 49, 0}}, {{0xA0, 49, 0}, {0xA0, 57, 127}}},
        {"bank select before the program, the program before the controllers",
         {{0xB0, 7, 100}, {0xC0, 5, 0}, {0xB0, 32, 2}, {0xB0, 0, 1}, {0xC0, 9, 0}},
         {{0xB0, 0, 1}, {0xB0, 32, 2}, {0xC0, 9, 0}, {0xB0, 7, 100}}},
        {"a bank selected after the program waits behind it for the next",
         {{0xB0, 0, 1}, {0xB0, 32, 3}, {0xC0, 5, 0}, {0xB0, 32, 4}},
         {{0xB0, 0, 1}, {0xB0, 32, 3}, {0xC0, 5, 0}, {0xB0, 32, 4}}},
        {"a program with no bank selected before it comes before the bank after it",
         {{0xC0, 5, 0}, {0xB0, 0, 2}}, {{0xC0, 5, 0}, {0xB0, 0, 2}}},
        {"a later program takes the bank selected since; a half not selected again stays",
         {{0xB0, 0, 1}, {0xB0, 32, 3}, {0xC0, 5, 0}, {0xB0, 0, 2}, {0xC0, 7, 0}},
         {{0xB0, 0, 2}, {0xB0, 32, 3}, {0xC0, 7, 0}}},
        {"each channel's bank waits for that channel's program",
         {{0xC1, 5, 0}, {0xB0, 0, 1}, {0xB1, 0, 2}}, {{0xB0, 0, 1}, {0xC1, 5, 0}, {0xB1, 0, 2}}},
        {"data entry and the parameter numbers are not replayed",
         {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 12}, {0xB0, 38, 0}, {0xB0, 99, 1}, {0xB0, 98, 2},
          {0xB0, 96, 0}, {0xB0, 97, 0}, {0xB0, 119, 5}},
         {{0xB0, 119, 5}}},
        {"reset all controllers forgets the state before it on its channel, bank and program apart",
         {{0xB0, 4, 10}, {0xB0, 64, 127}, {0xE0, 0, 30}, {0xD0, 20, 0}, {0xA0, 49, 90}, {0xB0, 0, 1},
          {0xC0, 9, 0}, {0xB0, 32, 4}, {0xB1, 4, 70}, {0x80, 36, 64}, {0xB0, 121, 0}, {0xB0, 11, 40}},
         {{0x80, 36, 64}, {0xB0, 121, 0}, {0xB0, 0, 1}, {0xC0, 9, 0}, {0xB0, 32, 4}, {0xB0, 11, 40},
          {0xB1, 4, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissedMidi missed;
        // Missed over two blocks: the first half, then the rest.
        std::vector<VstMidiEvent> all = messages(c.missed);
        const std::size_t half = all.size() / 2;
        enginetest::EventList first({all.begin(), all.begin() + half});
        enginetest::EventList second({all.begin() + half, all.end()});
        missed.keep(first.get());
        missed.keep(second.get());
        EXPECT_EQ(missed.empty(), c.handed.empty());

        // The next block's own event stays behind.
        enginetest::EventList own({enginetest::midiEvent(0x99, 50, 100, 0)});
        VstEventList list(MissedMidi::kMaxEvents + 1);
        list.add(own.get()->events[0]);
        ASSERT_TRUE(missed.handOver(list));
        ASSERT_EQ(list.size(), static_cast<int>(c.handed.size()) + 1);
        for (std::size_t k = 0; k < c.handed.size(); ++k) {
            SCOPED_TRACE(k);
            const auto& event = *reinterpret_cast<const VstMidiEvent*>(list.get()->events[k]);
            EXPECT_EQ((Message{static_cast<unsigned char>(event.midiData[0]), event.midiData[1], event.midiData[2]}),
                      c.handed[k]);
            EXPECT_EQ(event.midiData[3], 3) << "the input it came from";
            EXPECT_EQ(event.deltaFrames, 0);
            EXPECT_EQ(event.type, kVstMidiType);
        }
        EXPECT_EQ(list.get()->events[c.handed.size()], own.get()->events[0]);
        EXPECT_TRUE(missed.empty());
    }
}

TEST(MissedMidi, EverythingAPlugInCanMissFitsAndIsHandedOverOnce) {
    // Every kind of end and every value on every channel and key, three
    // times over (what comes again takes the place of what came first):
    // each is handed over once, and all of it fits a list sized for the
    // most there can be.
    std::vector<VstMidiEvent> all;
    for (int channel = 0; channel < 16; ++channel) {
        for (int mode : {120, 121, 123, 124, 125, 126, 127})
            all.push_back(enginetest::midiEvent(0xB0 | channel, mode, 0, 0));
        for (int key = 0; key < 128; ++key) {
            all.push_back(enginetest::midiEvent(0x80 | channel, key, 64, 0));
            all.push_back(enginetest::midiEvent(0xA0 | channel, key, 64, 0));
            if (key < 120) all.push_back(enginetest::midiEvent(0xB0 | channel, key, key == 64 ? 0 : 1, 0));
        }
        all.push_back(enginetest::midiEvent(0xB0 | channel, 64, 127, 0));
        all.push_back(enginetest::midiEvent(0xC0 | channel, 1, 0, 0));
        all.push_back(enginetest::midiEvent(0xD0 | channel, 1, 0, 0));
        all.push_back(enginetest::midiEvent(0xE0 | channel, 1, 1, 0));
        // A bank selected after the program, kept beside the one before it.
        all.push_back(enginetest::midiEvent(0xB0 | channel, 0, 2, 0));
        all.push_back(enginetest::midiEvent(0xB0 | channel, 32, 2, 0));
    }
    MissedMidi missed;
    for (int round = 0; round < 3; ++round) {
        enginetest::EventList list(all);
        missed.keep(list.get());
    }
    // Per channel: 128 note ends, the pedal's release and 7 mode messages;
    // 112 controllers (all of 0..119 but 8), the bank select again after
    // the program, program, pressure, bend and 128 poly pressures.
    constexpr int kPerChannel = 128 + 1 + 7 + 112 + 2 + 3 + 128;
    VstEventList list(MissedMidi::kMaxEvents);
    ASSERT_TRUE(missed.handOver(list));
    EXPECT_EQ(list.size(), 16 * kPerChannel);
    VstEventList again(MissedMidi::kMaxEvents);
    ASSERT_TRUE(missed.handOver(again));
    EXPECT_EQ(again.size(), 0);
}

}  // namespace
