// Which plug-ins take an event: a slot's channel mask (bit n: MIDI channel
// n+1) and input mask (bit i: input i) against what the event is. From the
// block's input, an event passes both masks; a drum-kit hit
// (HOST_MIDI_PORT) and system exclusive pass whatever the masks say, and
// inputs 16 and above other than the drum kit never pass. What plug-ins
// hand in passes on its channel alone.
#pragma once

#include "engine/midi/MidiEvent.h"
#include "platform/VstInterface.h"

#include <cstdint>

struct EventAdmission {
    // Past the 16 bits of a mask: passes whatever the mask.
    static constexpr std::uint32_t kAny = 1u << 16;

    std::uint32_t channels = 0;  // bit n: channel n+1; kAny
    std::uint32_t inputs = 0;    // bit i: input i; kAny

    bool admits(std::uint16_t channelMask, std::uint16_t inputMask) const {
        return (channels & (channelMask | kAny)) != 0 && (inputs & (inputMask | kAny)) != 0;
    }
};

// An event of the block's input. Any thread.
inline EventAdmission inputAdmission(const VstEvent& event) {
    if (event.type == kVstSysExType) return {EventAdmission::kAny, EventAdmission::kAny};
    const auto& midi = reinterpret_cast<const VstMidiEvent&>(event);
    const int input = static_cast<unsigned char>(midi.midiData[3]);
    if (input == HOST_MIDI_PORT) return {EventAdmission::kAny, EventAdmission::kAny};
    const std::uint32_t channel = 1u << (static_cast<unsigned char>(midi.midiData[0]) & 15);
    return {channel, input < 16 ? 1u << input : 0u};
}

// An event a plug-in handed in. Any thread.
inline EventAdmission pluginAdmission(const VstMidiEvent& event) {
    return {1u << (static_cast<unsigned char>(event.midiData[0]) & 15), EventAdmission::kAny};
}
