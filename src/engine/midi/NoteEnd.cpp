/*
 * Maps one MIDI event to the key it ends under, ignoring its channel, or -1 when it ends nothing.
 */
#include "engine/midi/NoteEnd.h"

int noteEndKey(const VstMidiEvent& event) {
    const int status = static_cast<unsigned char>(event.midiData[0]);
    const int data1 = static_cast<unsigned char>(event.midiData[1]) & 0x7F;
    const int data2 = static_cast<unsigned char>(event.midiData[2]);
    const int kind = status & 0xF0;
    if (kind == 0x80 || (kind == 0x90 && data2 == 0)) return data1;
    if (kind == 0xB0 && data1 == kAllNotesOffController) return kNoteEndAllNotes;
    // Sustain at 63 returns kNoteEndSustain; at 64 it is a press, so -1.
    if (kind == 0xB0 && data1 == kSustainController && data2 < 64) return kNoteEndSustain;
    return -1;
}
