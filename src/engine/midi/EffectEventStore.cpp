#include "engine/midi/EffectEventStore.h"

#include "engine/midi/NoteEnd.h"
#include "engine/midi/VstEventList.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kChannels = 16;

int statusOf(const VstMidiEvent& event) { return static_cast<unsigned char>(event.midiData[0]); }
int data1Of(const VstMidiEvent& event) { return static_cast<unsigned char>(event.midiData[1]); }
int data2Of(const VstMidiEvent& event) { return static_cast<unsigned char>(event.midiData[2]); }

bool isNoteOn(const VstMidiEvent& event) { return (statusOf(event) & 0xF0) == 0x90 && data2Of(event) != 0; }

}  // namespace

// One sender's waiting ends: per channel and key the status, second data
// byte and input byte of the latest end, or 0 when none waits.
struct EffectEventStore::WaitingEnds {
    const void* sender = nullptr;
    int count = 0;
    std::uint32_t end[kChannels][kNoteEndKeys] = {};
};

EffectEventStore::EffectEventStore()
    : events_(new VstMidiEvent[kMaxEvents]()),
      waiting_(new WaitingEnds[kMaxWaitingSenders]()),
      order_(kMaxEvents) {}

EffectEventStore::~EffectEventStore() = default;

EffectEventStore::WaitingEnds* EffectEventStore::waitingFor(const void* sender, bool claim) {
    WaitingEnds* free = nullptr;
    for (int k = 0; k < kMaxWaitingSenders; ++k) {
        WaitingEnds& entry = waiting_[k];
        if (entry.count > 0 && entry.sender == sender) return &entry;
        if (entry.count == 0 && free == nullptr) free = &entry;
    }
    if (!claim || free == nullptr) return nullptr;
    free->sender = sender;
    return free;
}

int EffectEventStore::append(const VstEvents* list, bool held, const void* sender) {
    if (list == nullptr || list->numEvents <= 0) return 0;
    std::lock_guard<std::mutex> hold(mutex_);
    const int lists = listCount_.load(std::memory_order_relaxed);
    int senderLists = 0;
    int senderEvents = 0;
    int latest = 0;  // the sender's latest deltaFrames so far in this block
    for (int k = 0; k < lists; ++k) {
        if (listSender_[k] != sender) continue;
        ++senderLists;
        senderEvents += listStart_[k + 1] - listStart_[k];
        if (listHeld_[k] == held && listStart_[k + 1] > listStart_[k]) latest = std::max(latest, listLatest_[k]);
    }
    // Past the sender's lists (or the table's), the events join the last
    // list when it is the sender's and nothing lies after it: extending it
    // moves no stored event, so lists already handed to plug-ins stay valid.
    int target = lists;
    if (senderLists >= kMaxListsPerSender || lists >= kMaxLists) {
        const int last = lists - 1;
        target = last >= 0 && listSender_[last] == sender && listHeld_[last] == held ? last : -1;
    }
    const int limit = std::min(kMaxEvents, eventCount_ + kMaxEventsPerSender - senderEvents);
    const int before = eventCount_;
    WaitingEnds* waiting = waitingFor(sender, false);
    int dropped = 0;
    for (int k = 0; k < list->numEvents; ++k) {
        const VstEvent* incoming = list->events[k];
        if (incoming == nullptr || incoming->type != kVstMidiType) continue;
        VstMidiEvent event;
        std::memcpy(&event, incoming, sizeof(VstMidiEvent));
        const int channel = statusOf(event) & 15;
        const int endKey = noteEndKey(event);
        const bool room = target >= 0 && eventCount_ < limit;
        // Never before what its sender handed in earlier: an end after what
        // it ends, and a sender's events in the order it sent them.
        event.deltaFrames = std::max(event.deltaFrames, latest);
        if (endKey >= 0) {
            // One already waiting for this note keeps the order: this one
            // waits in its place.
            if (room && (waiting == nullptr || waiting->end[channel][endKey] == 0)) {
                events_[eventCount_++] = event;
                latest = event.deltaFrames;
                continue;
            }
            if (waiting == nullptr) waiting = waitingFor(sender, true);
            if (waiting == nullptr) {
                ++dropped;  // more senders than a host holds
                continue;
            }
            std::uint32_t& slot = waiting->end[channel][endKey];
            if (slot == 0) {
                ++waiting->count;
                ++waitingCount_;
            }
            slot = static_cast<std::uint32_t>(statusOf(event)) | static_cast<std::uint32_t>(data2Of(event)) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(event.midiData[3])) << 16 | 1u << 24;
            continue;
        }
        const bool endWaits = waiting != nullptr && isNoteOn(event) && waiting->end[channel][data1Of(event) & 0x7F] != 0;
        if (!room || endWaits) {
            ++dropped;
            continue;
        }
        events_[eventCount_++] = event;
        latest = event.deltaFrames;
    }
    if (eventCount_ == before) return dropped;  // nothing stored
    if (target == lists) {
        listStart_[lists] = before;
        listHeld_[lists] = held;
        listSender_[lists] = sender;
        listLatest_[lists] = latest;
    } else {
        listLatest_[target] = std::max(listLatest_[target], latest);
    }
    listStart_[target + 1] = eventCount_;
    if (target == lists) listCount_.store(lists + 1, std::memory_order_release);
    if (!held) deliverable_.fetch_add(1, std::memory_order_release);
    return dropped;
}

void EffectEventStore::storeWaitingEnds() {
    for (int s = 0; s < kMaxWaitingSenders && waitingCount_ > 0; ++s) {
        WaitingEnds& entry = waiting_[s];
        const int lists = listCount_.load(std::memory_order_relaxed);
        if (entry.count == 0) continue;
        if (lists >= kMaxLists || eventCount_ >= kMaxEvents) return;
        // After what the sender's lists kept for the next block hold.
        int latest = 0;
        for (int k = 0; k < lists; ++k) {
            if (listSender_[k] == entry.sender && listStart_[k + 1] > listStart_[k])
                latest = std::max(latest, listLatest_[k]);
        }
        const int before = eventCount_;
        for (int channel = 0; channel < kChannels && eventCount_ < kMaxEvents; ++channel) {
            for (int key = 0; key < kNoteEndKeys && eventCount_ < kMaxEvents; ++key) {
                std::uint32_t& end = entry.end[channel][key];
                if (end == 0) continue;
                VstMidiEvent& event = events_[eventCount_++];
                event = VstMidiEvent{};
                event.type = kVstMidiType;
                event.byteSize = sizeof(VstMidiEvent);
                event.deltaFrames = latest;
                event.midiData[0] = static_cast<char>(end & 0xFF);
                event.midiData[1] = static_cast<char>(noteEndData1(key));
                event.midiData[2] = static_cast<char>((end >> 8) & 0xFF);
                event.midiData[3] = static_cast<char>((end >> 16) & 0xFF);
                end = 0;
                --entry.count;
                --waitingCount_;
            }
        }
        listStart_[lists] = before;
        listHeld_[lists] = true;
        listSender_[lists] = entry.sender;
        listLatest_[lists] = latest;
        listStart_[lists + 1] = eventCount_;
        listCount_.store(lists + 1, std::memory_order_release);
    }
}

void EffectEventStore::releaseHeld() {
    std::lock_guard<std::mutex> hold(mutex_);
    const int lists = listCount_.load(std::memory_order_relaxed);
    for (int k = 0; k < lists; ++k) listHeld_[k] = false;
    deliverable_.fetch_add(1, std::memory_order_release);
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
        listLatest_[kept] = listLatest_[k];
        keptEvents += count;
        ++kept;
        listStart_[kept] = keptEvents;
    }
    eventCount_ = keptEvents;
    listCount_.store(kept, std::memory_order_release);
    deliverable_.fetch_add(1, std::memory_order_release);
    // After the block that delivered what they end: the next one.
    if (waitingCount_ > 0) storeWaitingEnds();
}

void EffectEventStore::gatherRange(int first, int last, std::uint16_t channelMask, int frames, VstEventList& into) {
    const int lastFrame = std::max(frames - 1, 0);
    for (int index = first; index < last; ++index) {
        if (listHeld_[index]) continue;
        for (int k = listStart_[index]; k < listStart_[index + 1]; ++k) {
            VstMidiEvent& event = events_[k];
            // Held to the block, in place: every drummer of a block gets the
            // same length, and a clamp keeps a sender's events in order.
            if (frames > 0) event.deltaFrames = std::clamp(event.deltaFrames, 0, lastFrame);
            const int channel = statusOf(event) & 15;
            if (channelMask & (1u << channel)) into.add(reinterpret_cast<VstEvent*>(&event));
        }
    }
    // The delivery list is ours to order; the stored events stay put.
    order_.sort(into.get());
}

void EffectEventStore::gather(int lists, std::uint16_t channelMask, int frames, VstEventList& into) {
    into.clear();
    std::lock_guard<std::mutex> hold(mutex_);
    gatherRange(0, std::clamp(lists, 0, listCount_.load(std::memory_order_relaxed)), channelMask, frames, into);
}

bool EffectEventStore::gatherList(int index, std::uint16_t channelMask, VstEventList& into) {
    into.clear();
    std::lock_guard<std::mutex> hold(mutex_);
    if (index < 0 || index >= listCount_.load(std::memory_order_relaxed)) return false;
    gatherRange(index, index + 1, channelMask, 0, into);
    return true;
}

int EffectEventStore::eventCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return eventCount_;
}

int EffectEventStore::waitingEnds() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return waitingCount_;
}
