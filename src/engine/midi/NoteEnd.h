// The MIDI events that end something a plug-in may be holding: a note
// (note-off, note-on at velocity 0), all notes (controller 123) or the
// sustain pedal (controller 64 below 64). Such an event must reach its
// plug-in even where other MIDI may be dropped, or a note keeps sounding.
#pragma once

#include "platform/VstInterface.h"

// What an end ends, per MIDI channel: a note 0..127, all notes, or the pedal.
constexpr int kNoteEndAllNotes = 128;
constexpr int kNoteEndSustain = 129;
constexpr int kNoteEndKeys = 130;
constexpr int kAllNotesOffController = 123;
constexpr int kSustainController = 64;

// The key `event` ends under (0..kNoteEndKeys - 1), or -1 when it ends
// nothing. Any thread.
int noteEndKey(const VstMidiEvent& event);
// The first data byte of an end under `key`: the note, or the controller.
inline int noteEndData1(int key) {
    return key < 128 ? key : key == kNoteEndAllNotes ? kAllNotesOffController : kSustainController;
}
