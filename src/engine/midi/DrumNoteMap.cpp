/*
 * Rewrites the note numbers of a block's note events in place according to the stored hi-hat
 * preset. It also scales hi-hat pedal controller values when ccOffset is nonzero. setHiHatPreset
 * stores the preset atomically, and mapDrumNotes reads it once per list and passes each note
 * through mapDrumNote, which picks one of two fixed tables.
 */
#include "engine/midi/DrumNoteMap.h"

#include "engine/host/tandorHost.h"

namespace {

int mapModwheel(int note) {
    switch (note) {
    case 24: case 25: case 26: return 7;
    case 61: case 62: case 63: return 8;
    default: return note;
    }
}

int mapEDrums(int note) {
    switch (note) {
    case 14: case 15: return 48;
    case 16: case 17: case 91: return 57;
    case 18: case 19: return 47;
    case 20: case 23: case 58: return 43;
    case 22: case 26: case 78: case 79: case 92: case 93: case 97: case 98: case 99:
    case 100: case 101: case 102: case 103: return 7;
    case 24: case 25: case 39: return 41;
    case 31: case 38: return 6;
    case 33: return 36;
    case 34: return 40;
    case 42: case 46: return 8;
    case 83: case 85: case 96: return 10;
    default: return note;
    }
}

}  // namespace

int mapDrumNote(int preset, int note) {
    switch (preset) {
    case HIHAT_PRESET_MODWHEEL: return mapModwheel(note);
    case HIHAT_PRESET_EDRUMS: return mapEDrums(note);
    default: return note;
    }
}

int boostHiHatController(int value) {
    // Single precision matters: 90 x 1.4f rounds to 126, in double it is
    // just below and would truncate to 125.
    const float v = static_cast<float>(value);
    // Worked: 80 gives 96; 100 gives 140, which the next line caps at 127.
    const float f = value <= 85 ? v * 1.2f : v * 1.4f;
    if (f >= 127.0f) return 127;
    return static_cast<int>(f);
}

void tandorhost::setHiHatPreset(int preset) {
    // Any value other than the two mapping presets becomes the default, under which mapDrumNotes
    // leaves notes untouched.
    hiHatPreset.store(preset == HIHAT_PRESET_MODWHEEL || preset == HIHAT_PRESET_EDRUMS
                          ? preset
                          : HIHAT_PRESET_DEFAULT);
}

void tandorhost::mapDrumNotes(VstEvents* events) {
    if (events == nullptr) return;
    // Once for the whole list: a change the GUI makes meanwhile maps the
    // next block's notes, never half of this one's.
    const int preset = hiHatPreset.load(std::memory_order_relaxed);
    const bool boost = ccOffset.load(std::memory_order_relaxed) != 0;
    VstEvent** entries = events->events;
    for (int k = events->numEvents - 1; k >= 0; --k) {
        VstMidiEvent* event = reinterpret_cast<VstMidiEvent*>(entries[k]);
        if (event == nullptr) continue;
        // Read through unsigned char so that status bytes of 0x80 and above compare as positive
        // whether char is signed or not.
        const int status = static_cast<unsigned char>(event->midiData[0]);
        const int data1 = static_cast<unsigned char>(event->midiData[1]);
        // Covers note-offs and note-ons alike, on all 16 channels, so an end gets the same new
        // note number as the note it ends.
        if (status >= 0x80 && status <= 0x9F) {
            if (preset != HIHAT_PRESET_DEFAULT)
                event->midiData[1] = static_cast<char>(mapDrumNote(preset, data1));
        } else if (boost && status >= 0xB0 && status <= 0xBF &&
                   data1 == 4) {
            // Only controller 4 is boosted, and only when ccOffset is nonzero; every other message
            // passes unchanged.
            const int value = static_cast<unsigned char>(event->midiData[2]);
            event->midiData[2] = static_cast<char>(boostHiHatController(value));
        }
    }
}
