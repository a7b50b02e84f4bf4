// The MIDI a plug-in missed while the render left it out of its blocks (a
// rate change, or a plug-in that would not switch on again), for its next
// block: what ends notes and the channel-mode messages in the order they
// came (MissedEnds), then the latest state (MissedState), all at frame 0
// ahead of that block's own events. So it plays on as if it had heard the
// blocks it missed: no note left sounding, the hi-hat pedal and the
// sustain pedal where the player left them.
//
// A sustain release ends what the pedal held and is kept with the ends; a
// pedal press after it is state and follows them. Reset All Controllers
// is kept with the ends and forgets the state it resets that came before.
//
// Audio thread only, after construction.
#pragma once

#include "engine/midi/MissedEnds.h"
#include "engine/midi/MissedState.h"
#include "platform/VstInterface.h"

class VstEventList;

class MissedMidi {
public:
    // Most events ever handed over at once.
    static constexpr int kMaxEvents = MissedEnds::kMaxEnds + MissedState::kMaxValues;

    // Keeps of the MIDI events of `list` (may be null) what ends something
    // or sets state, in list order. Never allocates.
    void keep(const VstEvents* list);
    // Whether anything waits.
    bool empty() const { return ends_.empty() && state_.empty(); }
    // Puts what waits in front of `list`'s events, the ends first, and
    // forgets it. The events stay valid until the next keep(). False, and
    // nothing changed, when `list` has no room for them. Cheap when nothing
    // waits: every block of every plug-in asks.
    bool handOver(VstEventList& list) { return empty() || handOverKept(list); }

private:
    bool handOverKept(VstEventList& list);

    MissedEnds ends_;
    MissedState state_;
};
