/*
 * Keeps only the latest note end or channel-mode message per channel and key, in arrival order.
 * keep blanks an older copy to type 0 rather than moving it, and where_ points at each live copy;
 * compact squeezes out the blanks when storage fills and before handOver prepends the ends and
 * resets everything.
 */
#include "engine/midi/MissedEnds.h"

#include "engine/midi/VstEventList.h"

#include <cstring>

namespace {

constexpr int kCapacity = 2 * MissedEnds::kMaxEnds;
constexpr int kLocalControl = 122;

// Index of `event`'s channel and key among MissedEnds::kMaxEnds, or -1.
int entryOf(const VstMidiEvent& event) {
    const int key = MissedEnds::keyOf(event);
    if (key < 0) return -1;
    // Channel 2, key 60 gives 2 * 137 + 60 = 334.
    return (static_cast<unsigned char>(event.midiData[0]) & 15) * MissedEnds::kKeys + key;
}

}  // namespace

int MissedEnds::keyOf(const VstMidiEvent& event) {
    const int end = noteEndKey(event);
    if (end >= 0 && end < 128) return end;
    if (end == kNoteEndSustain) return kSustainKey;
    const int status = static_cast<unsigned char>(event.midiData[0]);
    const int controller = static_cast<unsigned char>(event.midiData[1]);
    // Controllers 120..127 map to keys 129..136.
    if ((status & 0xF0) == 0xB0 && controller >= 120 && controller <= 127 && controller != kLocalControl)
        return kModeKeys + controller - 120;
    return -1;
}

MissedEnds::MissedEnds()
    : events_(new VstMidiEvent[kCapacity]()), where_(new std::uint16_t[kMaxEnds]()) {}

MissedEnds::~MissedEnds() = default;

void MissedEnds::keep(const VstMidiEvent& incoming, int key) {
    if (key < 0 || key >= kKeys) return;
    const int entry = (static_cast<unsigned char>(incoming.midiData[0]) & 15) * kKeys + key;
    if (where_[entry] != 0) {
        // The older copy stays as a hole so later ones keep their order.
        events_[where_[entry] - 1].type = 0;
        --live_;
    }
    // At most kMaxEnds - 1 live here: a compaction leaves room.
    if (count_ == kCapacity) compact();
    VstMidiEvent& event = events_[count_];
    event = incoming;
    event.deltaFrames = 0;
    where_[entry] = static_cast<std::uint16_t>(++count_);
    ++live_;
}

void MissedEnds::compact() {
    int out = 0;
    for (int k = 0; k < count_; ++k) {
        if (events_[k].type != kVstMidiType) continue;
        if (out != k) events_[out] = events_[k];
        // where_ must follow the move, or a later keep would blank the wrong event.
        where_[entryOf(events_[out])] = static_cast<std::uint16_t>(out + 1);
        ++out;
    }
    count_ = out;
}

bool MissedEnds::handOver(VstEventList& list) {
    if (live_ == 0) return true;
    // Checked first, so a list without room takes none of the ends rather than some.
    if (list.size() + live_ > list.capacity()) return false;
    compact();
    list.addFront(events_.get(), count_);
    // After compact every nonzero where_ entry points at one of these, so this clears it all.
    for (int k = 0; k < count_; ++k) where_[entryOf(events_[k])] = 0;
    count_ = 0;
    live_ = 0;
    return true;
}
