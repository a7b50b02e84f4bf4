// What a plug-in must get in order of what it did not get while the render
// left it out of its blocks (a rate change, or a plug-in that would not
// switch on again): the note ends (note-offs, note-ons at velocity 0,
// sustain releases) and the channel-mode messages (all sound off, reset
// all controllers, all notes off, the mode changes), from plug-ins and
// from input. Without the ends a note begun before would sound on once
// the plug-in plays again. They are kept in the order they came, only the
// latest per channel and key (one is enough for it), in storage fixed at
// construction, and handed over ahead of everything else at frame 0 of
// the plug-in's next block.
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
    // What is kept per channel: a note's end 0..127, the pedal's release,
    // and controllers 120..127 (local control, 122, among them, never kept).
    static constexpr int kSustainKey = 128;
    static constexpr int kModeKeys = 129;
    static constexpr int kKeys = kModeKeys + 8;
    // Most ends ever waiting: one per channel and key.
    static constexpr int kMaxEnds = kChannels * kKeys;

    // The key `event` is kept under, or -1 when it is nothing kept here.
    // Any thread.
    static int keyOf(const VstMidiEvent& event);

    // Allocates the storage. Any thread, before the audio thread uses it.
    MissedEnds();
    ~MissedEnds();
    MissedEnds(const MissedEnds&) = delete;
    MissedEnds& operator=(const MissedEnds&) = delete;

    // Keeps a copy of `event` (of key keyOf(event), not -1) behind those
    // kept, at frame 0; one for the same channel and key kept before gives
    // way to it. Never allocates.
    void keep(const VstMidiEvent& event, int key);
    // Whether ends wait, and how many.
    bool empty() const { return live_ == 0; }
    int size() const { return live_; }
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
