// The MIDI that plug-ins hand to the host through audioMasterProcessEvents,
// copied into storage of our own the moment it arrives: the plug-in's list
// may be freed as soon as the call returns (or the plug-in closes). Events
// are kept per handed-in list, in arrival order, until the block's drummer
// phase is over. Fixed capacity; events beyond it are dropped, except those
// that end something (below).
//
// Lists handed in from outside the block render (a plug-in's editor or own
// thread) are held until the render releases them at the start of its
// drummer phase: one arriving in the middle of that phase would otherwise
// reach only the higher slots and then be dropped with the rest.
//
// An event that ends something (note-off, note-on with velocity 0,
// all-notes-off, sustain release) is never dropped, or a drummer would keep
// a note sounding: when its sender has no room left it waits, and reaches
// the drummers at the start of the next block (frame 0, or after what the
// sender handed in for that block already). One waits per sender,
// channel and note (a later one for the same note takes its place), in
// fixed storage; a new note-on for a note whose end waits is dropped, so the
// end cannot cut it short.
//
// A small lock of its own guards the store. It is never the host lock or a
// slot lock: a plug-in may call back on the GUI thread while that thread
// holds its slot lock, or on the audio thread while the render holds both.
#pragma once

#include "engine/midi/EventTimeOrder.h"
#include "platform/VstInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class VstEventList;

class EffectEventStore {
public:
    static constexpr int kMaxLists = 64;
    static constexpr int kMaxEvents = 2000;
    // One sender's share of the store: a plug-in flooding MIDI (from a
    // thread of its own, in a tight loop) leaves room for the others. The
    // share is counted in events; once a sender holds kMaxListsPerSender
    // lists (or the list table is full), what it sends next joins its last
    // list when nothing was stored after that list.
    static constexpr int kMaxListsPerSender = kMaxLists / 4;
    static constexpr int kMaxEventsPerSender = kMaxEvents / 4;
    // Senders whose ends can wait at the same time: more plug-ins than a
    // host holds.
    static constexpr int kMaxWaitingSenders = 16;

    EffectEventStore();
    ~EffectEventStore();

    // Any thread: copies the MIDI events of `list` (others carry pointers
    // into the sender's memory and are skipped) as one new list of `sender`;
    // a `held` list waits for releaseHeld(). No event lies before one its
    // sender handed in earlier for the same block: its deltaFrames is raised
    // to theirs, so an end never comes before what it ends. Never allocates; drops what does not fit in the
    // store or in the sender's share, ends apart, and returns how many MIDI
    // events it dropped.
    int append(const VstEvents* list, bool held = false, const void* sender = nullptr);
    // Any thread: true when no list is kept.
    bool empty() const { return listCount_.load(std::memory_order_acquire) == 0; }
    // Audio thread: the held lists become deliverable.
    void releaseHeld();
    // Audio thread: drops every deliverable list; held lists stay, in order,
    // and the ends that waited follow them as held lists at frame 0 (one per
    // sender), as far as they fit: the next block delivers them.
    void clear();
    // Audio thread: puts into `into` (cleared first) pointers to the events
    // of the deliverable lists 0 to lists - 1 whose MIDI channel bit is set
    // in `channelMask`, in time order (by deltaFrames; equal times in the
    // order they came). First every event of those lists is held to a block
    // of `frames` frames, in place: deltaFrames 0 to frames - 1 (a plug-in
    // may say any time, and the companion's come from a block of another
    // length). The store's events never move: the pointers stay valid until
    // clear(), which only the audio thread calls. Never allocates.
    void gather(int lists, std::uint16_t channelMask, int frames, VstEventList& into);
    // List `index` alone, its times as they are stored; false when there is
    // no such list.
    bool gatherList(int index, std::uint16_t channelMask, VstEventList& into);
    // Audio thread: changes whenever what gather() would deliver changes (a
    // list handed in on the render's thread, a release, a clear), so that
    // a list gathered once serves until then.
    std::uint32_t deliverableVersion() const { return deliverable_.load(std::memory_order_acquire); }
    // Any thread: number of lists and of events held, and of ends waiting.
    int listCount() const { return listCount_.load(std::memory_order_acquire); }
    int eventCount() const;
    int waitingEnds() const;

private:
    struct WaitingEnds;
    // The waiting ends of `sender`, or a free entry for it (null when all
    // entries are taken). Under mutex_.
    WaitingEnds* waitingFor(const void* sender, bool claim);
    // Moves the waiting ends into new held lists while there is room.
    // Under mutex_.
    void storeWaitingEnds();
    // frames 0: the times as they are stored.
    void gatherRange(int first, int last, std::uint16_t channelMask, int frames, VstEventList& into);

    mutable std::mutex mutex_;
    std::unique_ptr<VstMidiEvent[]> events_;  // guarded by mutex_ while written
    int listStart_[kMaxLists + 1] = {};       // guarded by mutex_
    bool listHeld_[kMaxLists] = {};           // guarded by mutex_
    const void* listSender_[kMaxLists] = {};  // guarded by mutex_
    int listLatest_[kMaxLists] = {};          // latest deltaFrames in the list; mutex_
    int eventCount_ = 0;                      // guarded by mutex_
    std::atomic<int> listCount_{0};           // written under mutex_
    std::atomic<std::uint32_t> deliverable_{0};  // raised under mutex_
    std::unique_ptr<WaitingEnds[]> waiting_;  // kMaxWaitingSenders; mutex_
    int waitingCount_ = 0;                    // guarded by mutex_
    EventTimeOrder order_;                    // audio thread
};
