/*
 * Sizes one VstEvents record with a tail of extra pointer slots and builds it in zeroed bytes;
 * addFront moves the existing pointers back and fills the front.
 */
#include "engine/midi/VstEventList.h"

#include <algorithm>
#include <new>

static_assert(alignof(VstEvents) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

namespace {

// VstEvents declares two event pointers; room for more follows the record.
std::size_t bytesFor(int capacity) {
    // Capacity 5 needs 3 pointers past the record's own 2; a capacity of 0 or 1 needs none.
    const std::size_t extra = static_cast<std::size_t>(std::max(capacity, 2) - 2);
    return sizeof(VstEvents) + extra * sizeof(VstEvent*);
}

}  // namespace

VstEventList::VstEventList(int capacity)
    : capacity_(std::max(capacity, 0)),
      storage_(new std::byte[bytesFor(capacity_)]()),
      events_(new (storage_.get()) VstEvents{}) {}

bool VstEventList::addFront(VstMidiEvent* events, int count) {
    if (count <= 0) return true;
    if (count > capacity_ - events_->numEvents) return false;
    VstEvent** entries = events_->events;
    // The ranges overlap, so the copy runs backward: with 3 entries and count 2, they move to
    // slots 2..4.
    std::copy_backward(entries, entries + events_->numEvents, entries + events_->numEvents + count);
    for (int k = 0; k < count; ++k) entries[k] = reinterpret_cast<VstEvent*>(&events[k]);
    events_->numEvents += count;
    return true;
}
