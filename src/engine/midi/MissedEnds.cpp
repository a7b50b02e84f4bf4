#include "engine/midi/MissedEnds.h"

#include "engine/midi/VstEventList.h"

#include <cstring>

namespace {

constexpr int kCapacity = 2 * MissedEnds::kMaxEnds;

// Index of `event`'s channel and key among MissedEnds::kMaxEnds, or -1.
int entryOf(const VstMidiEvent& event) {
    const int key = noteEndKey(event);
    if (key < 0) return -1;
    return (static_cast<unsigned char>(event.midiData[0]) & 15) * kNoteEndKeys + key;
}

}  // namespace

MissedEnds::MissedEnds()
    : events_(new VstMidiEvent[kCapacity]()), where_(new std::uint16_t[kMaxEnds]()) {}

MissedEnds::~MissedEnds() = default;

void MissedEnds::keep(const VstEvents* list) {
    if (list == nullptr) return;
    for (int k = 0; k < list->numEvents; ++k) {
        const VstEvent* incoming = list->events[k];
        if (incoming == nullptr || incoming->type != kVstMidiType) continue;
        VstMidiEvent event;
        std::memcpy(&event, incoming, sizeof event);
        const int entry = entryOf(event);
        if (entry < 0) continue;
        if (where_[entry] != 0) {
            events_[where_[entry] - 1].type = 0;
            --live_;
        }
        // At most kMaxEnds - 1 live here: a compaction leaves room.
        if (count_ == kCapacity) compact();
        event.deltaFrames = 0;
        events_[count_] = event;
        where_[entry] = static_cast<std::uint16_t>(++count_);
        ++live_;
    }
}

void MissedEnds::compact() {
    int out = 0;
    for (int k = 0; k < count_; ++k) {
        if (events_[k].type != kVstMidiType) continue;
        if (out != k) events_[out] = events_[k];
        where_[entryOf(events_[out])] = static_cast<std::uint16_t>(out + 1);
        ++out;
    }
    count_ = out;
}

bool MissedEnds::handOver(VstEventList& list) {
    if (live_ == 0) return true;
    if (list.size() + live_ > list.capacity()) return false;
    compact();
    list.addFront(events_.get(), count_);
    for (int k = 0; k < count_; ++k) where_[entryOf(events_[k])] = 0;
    count_ = 0;
    live_ = 0;
    return true;
}
