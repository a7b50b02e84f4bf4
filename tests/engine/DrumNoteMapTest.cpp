/*
 * Checks the host's drum note mapping for each hi-hat preset. mapDrumNotes rewrites the note
 * number of note-on and note-off events in a VstEvents list in place, and the free function
 * mapDrumNote must agree with it note by note. expectedChanges holds each preset's table,
 * setHiHatPreset must store unknown values as the default, and boostHiHatController raises
 * controller 4 values while ccOffset is set.
 */
#include "EngineFixture.h"

#include <map>

namespace {

using enginetest::EngineTest;
using enginetest::EventList;
using enginetest::midiEvent;

// The expected note for every incoming note, per mode, written out as the
// tables give them; every note not listed maps to itself.
std::map<int, int> expectedChanges(int preset) {
    // For the default preset the map stays empty, so every note maps to itself.
    std::map<int, int> changes;
    if (preset == HIHAT_PRESET_MODWHEEL) {
        for (int n : {24, 25, 26}) changes[n] = 7;
        for (int n : {61, 62, 63}) changes[n] = 8;
    } else if (preset == HIHAT_PRESET_EDRUMS) {
        // Each row lists the incoming notes that become one note: 14 and 15 both become 48.
        const std::pair<std::vector<int>, int> rows[] = {
            {{14, 15}, 48},
            {{16, 17, 91}, 57},
            {{18, 19}, 47},
            {{20, 23, 58}, 43},
            {{22, 26, 78, 79, 92, 93, 97, 98, 99, 100, 101, 102, 103}, 7},
            {{24, 25, 39}, 41},
            {{31, 38}, 6},
            {{33}, 36},
            {{34}, 40},
            {{42, 46}, 8},
            {{83, 85, 96}, 10},
        };
        for (const auto& [notes, to] : rows)
            for (int n : notes) changes[n] = to;
    }
    return changes;
}

class DrumNoteMapTest : public EngineTest {};

TEST_F(DrumNoteMapTest, EveryNoteMapsAsItsModeSays) {
    for (int preset : {HIHAT_PRESET_DEFAULT, HIHAT_PRESET_MODWHEEL, HIHAT_PRESET_EDRUMS}) {
        host->setHiHatPreset(preset);
        const auto changes = expectedChanges(preset);
        std::vector<VstMidiEvent> events;
        // Three events per note: note-on and note-off on channel note % 16, plus polyphonic key
        // pressure, whose note must stay unchanged.
        for (int note = 0; note < 128; ++note) {
            events.push_back(midiEvent(0x90 | (note % 16), note, 90, 0));  // Note On, any channel
            events.push_back(midiEvent(0x80 | (note % 16), note, 64, 0));  // Note Off
            events.push_back(midiEvent(0xA0, note, 33, 0));                // not a note event
        }
        EventList list(events);
        host->mapDrumNotes(list.get());
        for (int note = 0; note < 128; ++note) {
            const auto found = changes.find(note);
            const int expected = found == changes.end() ? note : found->second;
            for (int kind = 0; kind < 2; ++kind) {
                // Events sit at 3 * note + kind; only data byte 1 may change, the status and
                // velocity stay.
                const VstMidiEvent& event = list[3 * note + kind];
                EXPECT_EQ(event.midiData[1], expected) << "mode " << preset << " note " << note;
                EXPECT_EQ(static_cast<unsigned char>(event.midiData[0]),
                          (kind == 0 ? 0x90 : 0x80) | (note % 16));
                EXPECT_EQ(event.midiData[2], kind == 0 ? 90 : 64);
            }
            EXPECT_EQ(list[3 * note + 2].midiData[1], note);
            // The free function must give the same note as the list rewrite.
            EXPECT_EQ(mapDrumNote(preset, note), expected);
        }
    }
}

TEST_F(DrumNoteMapTest, UnknownModesAreStoredAsDefault) {
    // 100, 101 and 102 are stored as given; 99, 103 and -5 become 100.
    const std::pair<int, int> cases[] = {{99, 100}, {103, 100}, {101, 101}, {102, 102}, {100, 100}, {-5, 100}};
    for (const auto& [given, stored] : cases) {
        host->setHiHatPreset(given);
        EXPECT_EQ(host->hiHatPreset.load(), stored) << given;
    }
}

TEST_F(DrumNoteMapTest, HiHatPedalBoost) {
    // Up to 85 a value grows by about a fifth (50 to 60, 85 to 102); from 86 it climbs steeply (86
    // to 120) and reaches the cap of 127 at 91.
    const std::pair<int, int> table[] = {
        {0, 0}, {1, 1}, {10, 12}, {50, 60}, {85, 102}, {86, 120}, {90, 126}, {91, 127}, {127, 127},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(boostHiHatController(in), out) << in;

    // The boost acts the same under every preset.
    for (int preset : {HIHAT_PRESET_DEFAULT, HIHAT_PRESET_MODWHEEL, HIHAT_PRESET_EDRUMS}) {
        host->setHiHatPreset(preset);
        // With ccOffset set, controller 4 is boosted on any channel; controller 1 and note
        // velocities are left as they are.
        host->ccOffset.store(1);
        EventList list({
            midiEvent(0xB0, 4, 90, 0),   // boosted
            midiEvent(0xBF, 4, 85, 0),   // any channel
            midiEvent(0xB3, 1, 90, 0),   // modulation: unchanged
            midiEvent(0x90, 46, 90, 0),  // a note: velocity never boosted
        });
        host->mapDrumNotes(list.get());
        // 90 and 85 become 126 and 102, as in the table above.
        EXPECT_EQ(list[0].midiData[2], 126);
        EXPECT_EQ(list[1].midiData[2], 102);
        EXPECT_EQ(list[2].midiData[2], 90);
        EXPECT_EQ(list[3].midiData[2], 90);

        // With ccOffset cleared, controller 4 passes through unboosted.
        host->ccOffset.store(0);
        EventList off({midiEvent(0xB0, 4, 90, 0)});
        host->mapDrumNotes(off.get());
        EXPECT_EQ(off[0].midiData[2], 90);
    }
    // A null list must be accepted.
    host->mapDrumNotes(nullptr);
}

}  // namespace
