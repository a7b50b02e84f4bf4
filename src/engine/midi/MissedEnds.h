// The note ends a plug-in did not get while the render left it out of its
// blocks (a rate change, or a plug-in that would not switch on again):
// note-offs, note-ons at velocity 0, all-notes-off and sustain releases,
// from plug-ins and from input. Without them a note begun before would
// sound on once the plug-in plays again. They are kept in the order they
// came, only the latest per channel and key (one end is enough for it), in
// storage fixed at construction, and handed over ahead of everything else
// at frame 0 of the plug-in's next block.
//
// Audio thread only, after construction.
#pragma once

#include "engine/midi/NoteEnd.h"
#include "platform/VstInterface.h"

#include <cstdint>
#include <memory>

class VstEventList;

class MissedEnds {
public:
    static constexpr int kChannels = 16;
    // Most ends ever waiting: one per channel and key.
    static constexpr int kMaxEnds = kChannels * kNoteEndKeys;

    // Allocates the storage. Any thread, before the audio thread uses it.
    MissedEnds();
    ~MissedEnds();
    MissedEnds(const MissedEnds&) = delete;
    MissedEnds& operator=(const MissedEnds&) = delete;

    // Keeps copies of the MIDI events of `list` (may be null) that end
    // something, in list order, at frame 0; an end for the same channel and
    // key kept before gives way to the new one. Never allocates.
    void keep(const VstEvents* list);
    // Whether ends wait.
    bool empty() const { return live_ == 0; }
    // Puts the ends that wait in front of `list`'s events, in the order they
    // came, and forgets them. The events stay valid until the next keep().
    // False, and nothing changed, when `list` has no room for them.
    bool handOver(VstEventList& list);

private:
    // Moves the live ends down over the ones that gave way, in order.
    void compact();

    // Kept ends in the order they came; one that gave way has type 0.
    // Twice kMaxEnds, so that a compaction always leaves room.
    std::unique_ptr<VstMidiEvent[]> events_;
    // Per channel and key: index + 1 in events_ of its live end, 0 for none.
    std::unique_ptr<std::uint16_t[]> where_;
    int count_ = 0;  // entries of events_ in use
    int live_ = 0;   // of them, ends still to hand over
};
