// The record in which one MIDI message travels from an input (a MIDI device
// or the drum kit) to the engine's queue: 32 bytes, message packed as
// status | data1 << 8 | data2 << 16 | input index << 24.
#pragma once

#include <cstdint>

// Input index that marks an event made by the host itself (drum-kit hits);
// such events pass every slot's channel and input filter.
constexpr int HOST_MIDI_PORT = 17;

struct MidiEvent {
    // All fields 0.
    MidiEvent() = default;
    // Time stamp and spare 0, message stored as setMessage stores it.
    explicit MidiEvent(std::uint64_t msg);

    // Stores the message; a Note On with velocity 0 becomes a Note Off with
    // velocity 64 on the same channel and note (input index byte cleared).
    void setMessage(std::uint64_t msg);
    std::uint64_t getMessage() const { return message; }
    // Puts the input index (taken as a byte) into bits 24-31. Call after
    // setMessage.
    void setPort(int port);

    std::uint8_t flag = 0;          // always 0
    std::uint64_t message = 0;      // bits 0-31 as above, higher bits 0
    std::uint64_t timeStamp = 0;    // ms on the input's clock; 0 for host events
    std::uint64_t spare = 0;        // always 0
};

static_assert(sizeof(MidiEvent) == 32);
