#include "engine/midi/MissedState.h"

#include "engine/midi/VstEventList.h"

#include <cstring>

namespace {

constexpr int kBankSelect = 0;
constexpr int kBankSelectFine = 32;

// Data entry and the parameter numbers it applies to: a value replayed out
// of its order would set another parameter than the one it was sent for.
bool replayable(int controller) {
    return controller != 6 && controller != 38 && (controller < 96 || controller > 101);
}

std::uint32_t bytesOf(const VstMidiEvent& event) {
    std::uint32_t bytes = 0;
    for (int b = 0; b < 4; ++b) bytes |= static_cast<std::uint32_t>(static_cast<unsigned char>(event.midiData[b])) << 8 * b;
    return bytes;
}

}  // namespace

MissedState::MissedState()
    : channels_(new Channel[kChannels]()), events_(new VstMidiEvent[kMaxValues]()) {}

MissedState::~MissedState() = default;

void MissedState::set(std::uint32_t& slot, std::uint32_t bytes) {
    if (slot == 0) ++count_;
    slot = bytes;
}

void MissedState::clear(std::uint32_t& slot) {
    if (slot != 0) --count_;
    slot = 0;
}

void MissedState::keepBank(Channel& channel, int half, std::uint32_t bytes) {
    set(channel.program != 0 ? channel.bankAfterProgram[half] : channel.bankAtProgram[half], bytes);
}

void MissedState::keepProgram(Channel& channel, std::uint32_t bytes) {
    // What was selected after the program it replaces is now the bank it
    // came from; a half not selected since stays as it stood.
    for (int half = 0; half < 2; ++half) {
        if (channel.bankAfterProgram[half] == 0) continue;
        set(channel.bankAtProgram[half], channel.bankAfterProgram[half]);
        clear(channel.bankAfterProgram[half]);
    }
    set(channel.program, bytes);
}

bool MissedState::keep(const VstMidiEvent& event) {
    const int status = static_cast<unsigned char>(event.midiData[0]);
    const int data1 = static_cast<unsigned char>(event.midiData[1]) & 0x7F;
    Channel& channel = channels_[status & 15];
    const std::uint32_t bytes = bytesOf(event);
    switch (status & 0xF0) {
    case 0xA0: set(channel.poly[data1], bytes); return true;
    case 0xB0:
        if (data1 == kBankSelect || data1 == kBankSelectFine) {
            keepBank(channel, data1 == kBankSelect ? 0 : 1, bytes);
            return true;
        }
        if (data1 >= kControllers || !replayable(data1)) return false;
        set(channel.controller[data1], bytes);
        return true;
    case 0xC0: keepProgram(channel, bytes); return true;
    case 0xD0: set(channel.pressure, bytes); return true;
    case 0xE0: set(channel.bend, bytes); return true;
    default: return false;
    }
}

void MissedState::forget(int channel, int controller) {
    if (channel < 0 || channel >= kChannels || controller < 0 || controller >= kControllers) return;
    clear(channels_[channel].controller[controller]);
}

void MissedState::resetControllers(int channel) {
    if (channel < 0 || channel >= kChannels) return;
    // The bank select is kept apart: a reset of the controllers changes no kit.
    Channel& c = channels_[channel];
    for (std::uint32_t& controller : c.controller) clear(controller);
    clear(c.pressure);
    clear(c.bend);
    for (std::uint32_t& key : c.poly) clear(key);
}

void MissedState::emit(std::uint32_t bytes, int& count) {
    if (bytes == 0) return;
    VstMidiEvent& event = events_[count++];
    event = VstMidiEvent{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.flags = kVstMidiEventIsRealtime;
    for (int b = 0; b < 4; ++b) event.midiData[b] = static_cast<char>(bytes >> 8 * b & 0xFF);
}

bool MissedState::handOver(VstEventList& list) {
    if (count_ == 0) return true;
    if (list.size() + count_ > list.capacity()) return false;
    int count = 0;
    for (int ch = 0; ch < kChannels; ++ch) {
        const Channel& c = channels_[ch];
        // A bank select counts from the next program change: the program
        // comes from the bank as it stood, and what was selected after it
        // waits in the plug-in for the program after that.
        for (std::uint32_t half : c.bankAtProgram) emit(half, count);
        emit(c.program, count);
        for (std::uint32_t half : c.bankAfterProgram) emit(half, count);
        for (std::uint32_t controller : c.controller) emit(controller, count);
        emit(c.pressure, count);
        emit(c.bend, count);
        for (std::uint32_t key : c.poly) emit(key, count);
    }
    list.addFront(events_.get(), count);
    std::memset(static_cast<void*>(channels_.get()), 0, sizeof(Channel) * kChannels);
    count_ = 0;
    return true;
}
