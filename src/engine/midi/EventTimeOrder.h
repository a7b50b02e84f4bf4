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
    int capacity() const { return capacity_; }

private:
    int capacity_;
    std::unique_ptr<VstEvent*[]> scratch_;  // capacity_
    std::unique_ptr<int[]> runs_;           // capacity_ + 1
};
