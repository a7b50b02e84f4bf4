// A VstEvents record with room for a fixed number of event pointers,
// allocated once, so that the audio thread can build event lists for the
// plug-ins without allocating. The events themselves live elsewhere.
#pragma once

#include "platform/VstInterface.h"

#include <cstddef>
#include <memory>

class VstEventList {
public:
    // Allocates room for `capacity` event pointers; the list starts empty.
    explicit VstEventList(int capacity);
    VstEventList(const VstEventList&) = delete;
    VstEventList& operator=(const VstEventList&) = delete;

    // Empties the list (owner thread only).
    void clear() { events_->numEvents = 0; }
    // Appends an event pointer; false (and nothing appended) when full.
    // Inline: the render appends thousands a block, one drummer at a time.
    bool add(VstEvent* event) {
        if (events_->numEvents >= capacity_) return false;
        // Index through a plain pointer: the record declares only two entries.
        VstEvent** entries = events_->events;
        entries[events_->numEvents++] = event;
        return true;
    }
    // Puts pointers to the `count` events at `events` in front of the list,
    // in their order; false (and nothing changed) when they do not fit.
    bool addFront(VstMidiEvent* events, int count);
    int size() const { return events_->numEvents; }
    bool empty() const { return events_->numEvents == 0; }
    int capacity() const { return capacity_; }
    // The list as plug-ins take it, valid until the next clear or add.
    VstEvents* get() { return events_; }

private:
    int capacity_;
    std::unique_ptr<std::byte[]> storage_;
    VstEvents* events_;
};
