// The MIDI the drummers get in a block, as one list in time order: what
// plug-ins handed in, held to the block and sorted, and the block's input
// merged in after it (at one frame the plug-ins' events come first). It is
// built once a block, and again only when a drummer hands MIDI in during
// the drummers' phase (a drummer passing MIDI on: the higher slots get it
// in the same block). Each drummer's share is then a copy of it through
// the drummer's masks: the order and the times are the list's.
//
// The list points into the block's input and into the plug-ins' store; it
// stays valid until the next begin() or until the store changes.
//
// Audio thread only, after construction.
#pragma once

#include "engine/midi/EventAdmission.h"
#include "engine/midi/EventTimeOrder.h"
#include "engine/midi/VstEventList.h"
#include "platform/VstInterface.h"

#include <cstdint>
#include <memory>

class EffectEventStore;

class DrummerEvents {
public:
    // Room for `pluginEvents` from the store and `inputEvents` of a block's
    // input, allocated now. Any thread, before the audio thread uses it.
    DrummerEvents(int pluginEvents, int inputEvents);
    DrummerEvents(const DrummerEvents&) = delete;
    DrummerEvents& operator=(const DrummerEvents&) = delete;

    // A new block: its input (may be null), in place for the block, and its
    // length, to which the plug-ins' events are held. Builds nothing yet.
    void begin(const VstEvents* input, int frames);
    // Puts into `into` (cleared first) what a drummer with these masks gets
    // of `store`'s deliverable lists and the block's input, in time order.
    // Never allocates; what does not fit into `into` is left out.
    void share(EffectEventStore& store, std::uint16_t channelMask, std::uint16_t inputMask, VstEventList& into);

private:
    // The list from the store as it is now.
    void build(EffectEventStore& store);
    // The block's input in time order: as it came when it is so already
    // (a block's input is, unless host and device events mix).
    const VstEvents* orderedInput();

    const VstEvents* input_ = nullptr;
    int frames_ = 0;
    bool built_ = false;
    std::uint32_t builtFrom_ = 0;  // the store's deliverable version built from
    VstEventList plugins_;         // the store's events, in time order
    VstEventList sortedInput_;     // the input, when it had to be sorted
    EventTimeOrder inputOrder_;
    VstEventList merged_;
    std::unique_ptr<EventAdmission[]> admission_;  // per entry of merged_
};
