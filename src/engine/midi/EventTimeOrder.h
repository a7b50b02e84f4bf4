// Puts a list of event pointers in time order (by deltaFrames) on the audio
// thread: a stable sort, so events at the same frame keep the order they
// came in, through scratch room allocated once for lists of up to
// `capacity` events.
#pragma once

#include "platform/VstInterface.h"

#include <memory>

class EventTimeOrder {
public:
    explicit EventTimeOrder(int capacity);

    // Audio thread: sorts list->events[0, numEvents) in place; a list longer
    // than the capacity is left as it is. Never allocates.
    void sort(VstEvents* list);
    // Audio thread: list->events[0, sorted) are in time order already, the
    // rest as they came (a block's MIDI input, in queue order, is in time
    // order unless host and device events mix): puts the whole list in
    // time order, the first part first at equal times. One merge when the
    // rest is in order; otherwise a sort. Never allocates.
    void merge(VstEvents* list, int sorted);
    int capacity() const { return capacity_; }

private:
    int capacity_;
    std::unique_ptr<VstEvent*[]> scratch_;  // capacity_
    std::unique_ptr<int[]> runs_;           // capacity_ + 1
};
