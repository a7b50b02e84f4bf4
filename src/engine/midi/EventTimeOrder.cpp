#include "engine/midi/EventTimeOrder.h"

#include <algorithm>

EventTimeOrder::EventTimeOrder(int capacity)
    : capacity_(std::max(capacity, 0)),
      scratch_(new VstEvent*[capacity_ + 1]()),
      runs_(new int[capacity_ + 1]()) {}

// A merge sort of the ordered runs the list is made of: each sender's events
// (and the block's MIDI input) come in time order already, so there are few,
// merged pairwise until one is left.
void EventTimeOrder::sort(VstEvents* list) {
    if (list == nullptr) return;
    const int count = list->numEvents;
    if (count < 2 || count > capacity_) return;
    VstEvent** events = list->events;
    int* runs = runs_.get();
    int runCount = 0;
    runs[runCount++] = 0;
    for (int k = 1; k < count; ++k) {
        if (events[k]->deltaFrames < events[k - 1]->deltaFrames) runs[runCount++] = k;
    }
    if (runCount == 1) return;
    runs[runCount] = count;
    VstEvent** from = events;
    VstEvent** to = scratch_.get();
    while (runCount > 1) {
        int merged = 0;
        for (int r = 0; r < runCount; r += 2) {
            const int lo = runs[r];
            const int mid = runs[std::min(r + 1, runCount)];
            const int hi = runs[std::min(r + 2, runCount)];
            int a = lo, b = mid, out = lo;
            while (a < mid && b < hi) to[out++] = from[b]->deltaFrames < from[a]->deltaFrames ? from[b++] : from[a++];
            while (a < mid) to[out++] = from[a++];
            while (b < hi) to[out++] = from[b++];
            runs[merged++] = lo;  // behind every run still to be read
        }
        runs[merged] = count;
        runCount = merged;
        std::swap(from, to);
    }
    if (from != events) std::copy(from, from + count, events);
}
