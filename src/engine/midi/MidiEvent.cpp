#include "engine/midi/MidiEvent.h"

MidiEvent::MidiEvent(std::uint64_t msg) { setMessage(msg); }

void MidiEvent::setMessage(std::uint64_t msg) {
    const std::uint64_t status = msg & 0xFF;
    const std::uint64_t velocity = (msg >> 16) & 0xFF;
    if ((status & 0xF0) == 0x90 && velocity == 0) {
        // Many keyboards end notes this way; plug-ins expect a Note Off.
        msg = (0x80 | (status & 0x0F)) | (msg & 0xFF00) | (std::uint64_t{0x40} << 16);
    }
    message = msg;
}

void MidiEvent::setPort(int port) {
    // The index replaces the top byte rather than being added to it, so a
    // stray value there cannot carry into bit 32.
    message = (message & ~std::uint64_t{0xFF000000}) |
              (static_cast<std::uint64_t>(static_cast<std::uint8_t>(port)) << 24);
}
