#include "engine/midi/MissedMidi.h"

#include "engine/midi/VstEventList.h"

#include <cstring>

namespace {

constexpr int kResetAllControllers = 121;

}  // namespace

void MissedMidi::keep(const VstEvents* list) {
    if (list == nullptr) return;
    for (int k = 0; k < list->numEvents; ++k) {
        const VstEvent* incoming = list->events[k];
        if (incoming == nullptr || incoming->type != kVstMidiType) continue;
        VstMidiEvent event;
        std::memcpy(&event, incoming, sizeof event);
        const int key = MissedEnds::keyOf(event);
        if (key < 0) {
            state_.keep(event);
            continue;
        }
        ends_.keep(event, key);
        const int channel = static_cast<unsigned char>(event.midiData[0]) & 15;
        // The release says where the pedal is now.
        if (key == MissedEnds::kSustainKey) state_.forget(channel, kSustainController);
        if (key == MissedEnds::kModeKeys + kResetAllControllers - 120) state_.resetControllers(channel);
    }
}

bool MissedMidi::handOverKept(VstEventList& list) {
    if (list.size() + ends_.size() + state_.size() > list.capacity()) return false;
    // Each goes in front: the state first, so that the ends come before it.
    return state_.handOver(list) && ends_.handOver(list);
}
