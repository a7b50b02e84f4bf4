#include "engine/midi/EffectEventStore.h"

#include "engine/midi/VstEventList.h"

#include <algorithm>
#include <cstring>

EffectEventStore::EffectEventStore() : events_(new VstMidiEvent[kMaxEvents]()) {}

int EffectEventStore::append(const VstEvents* list, bool held, const void* sender) {
    if (list == nullptr || list->numEvents <= 0) return 0;
    int midiEvents = 0;
    for (int k = 0; k < list->numEvents; ++k) {
        const VstEvent* event = list->events[k];
        if (event != nullptr && event->type == kVstMidiType) ++midiEvents;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    const int lists = listCount_.load(std::memory_order_relaxed);
    int senderLists = 0;
    int senderEvents = 0;
    for (int k = 0; k < lists; ++k) {
        if (listSender_[k] != sender) continue;
        ++senderLists;
        senderEvents += listStart_[k + 1] - listStart_[k];
    }
    // Past the sender's lists (or the table's), the events join the last
    // list when it is the sender's and nothing lies after it: extending it
    // moves no stored event, so lists already handed to plug-ins stay valid.
    int target = lists;
    if (senderLists >= kMaxListsPerSender || lists >= kMaxLists) {
        const int last = lists - 1;
        if (last < 0 || listSender_[last] != sender || listHeld_[last] != held) return midiEvents;
        target = last;
    }
    const int limit = std::min(kMaxEvents, eventCount_ + kMaxEventsPerSender - senderEvents);
    const int before = eventCount_;
    VstEvent* const* incoming = list->events;
    for (int k = 0; k < list->numEvents && eventCount_ < limit; ++k) {
        const VstEvent* event = incoming[k];
        if (event == nullptr || event->type != kVstMidiType) continue;
        std::memcpy(&events_[eventCount_], event, sizeof(VstMidiEvent));
        ++eventCount_;
    }
    const int kept = eventCount_ - before;
    if (kept == 0) return midiEvents;  // nothing worth keeping
    if (target == lists) {
        listStart_[lists] = before;
        listHeld_[lists] = held;
        listSender_[lists] = sender;
    }
    listStart_[target + 1] = eventCount_;
    if (target == lists) listCount_.store(lists + 1, std::memory_order_release);
    return midiEvents - kept;
}

void EffectEventStore::releaseHeld() {
    std::lock_guard<std::mutex> hold(mutex_);
    const int lists = listCount_.load(std::memory_order_relaxed);
    for (int k = 0; k < lists; ++k) listHeld_[k] = false;
}

void EffectEventStore::clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    const int lists = listCount_.load(std::memory_order_relaxed);
    int kept = 0;
    int keptEvents = 0;
    for (int k = 0; k < lists; ++k) {
        if (!listHeld_[k]) continue;
        const int start = listStart_[k];
        const int count = listStart_[k + 1] - start;
        // Moving down only: a held list never lies below where it goes.
        std::memmove(&events_[keptEvents], &events_[start], sizeof(VstMidiEvent) * count);
        listStart_[kept] = keptEvents;
        listHeld_[kept] = true;
        listSender_[kept] = listSender_[k];
        keptEvents += count;
        ++kept;
        listStart_[kept] = keptEvents;
    }
    eventCount_ = keptEvents;
    listCount_.store(kept, std::memory_order_release);
}

bool EffectEventStore::gather(int index, std::uint16_t channelMask, VstEventList& into) {
    into.clear();
    std::lock_guard<std::mutex> hold(mutex_);
    if (index < 0 || index >= listCount_.load(std::memory_order_relaxed)) return false;
    if (listHeld_[index]) return true;
    for (int k = listStart_[index]; k < listStart_[index + 1]; ++k) {
        VstMidiEvent& event = events_[k];
        const int channel = static_cast<unsigned char>(event.midiData[0]) & 15;
        if (channelMask & (1u << channel)) into.add(reinterpret_cast<VstEvent*>(&event));
    }
    return true;
}

int EffectEventStore::eventCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return eventCount_;
}
