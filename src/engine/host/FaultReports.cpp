// Reports of what plug-ins did wrong on the audio thread. The render and the
// host callback only count (no log call, no stdio lock, no allocation there);
// the mixer's timer calls these on the GUI thread and they write the log.
#include "engine/host/EngineLog.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

#include <string>

namespace {

// "Drummer 3" or "The companion", for a log line.
std::string callerName(int slot) {
    // Slot numbers start at 1 in the text: slot 2 gives "Drummer 3". Any negative slot gives the
    // companion's name.
    return slot >= 0 ? "Drummer " + std::to_string(slot + 1) : std::string("The companion");
}

}  // namespace

int tandorhost::reportNonFinite() {
    int reported = 0;
    for (int k = 0; k < kSlotCount; ++k) {
        EffectSlot* s = slots[k].load();
        if (s == nullptr || s->nonFiniteSamples.load(std::memory_order_relaxed) == 0) continue;
        // The exchange sets the reported flag and returns its old value, so a slot's non-finite
        // samples are logged at most once while the flag stays set, however many blocks hit them.
        if (s->nonFiniteReported.exchange(1) != 0) continue;
        const std::string number = std::to_string(k + 1);
        logEngineError("renderBlock", "Drummer %s played non-finite samples; they are silenced",
                       number.c_str());
        ++reported;
    }
    // The mix has one count and one flag of its own, handled the same way as a slot's.
    if (outputNonFinite_.load(std::memory_order_relaxed) != 0 && outputNonFiniteReported_.exchange(1) == 0) {
        logEngineError("renderBlock", "The mix overflowed to non-finite samples; they are silenced");
        ++reported;
    }
    return reported;
}

int tandorhost::reportDroppedMidi() {
    int reported = 0;
    // Index -1 stands for the companion's slot (plkSlot), which callerName also turns into "The
    // companion". 0 to kSlotCount - 1 are the drummers.
    for (int k = -1; k < kSlotCount; ++k) {
        EffectSlot* s = k < 0 ? plkSlot.load() : slots[k].load();
        if (s == nullptr) continue;
        const std::uint64_t dropped = s->droppedMidiEvents.load(std::memory_order_relaxed);
        // A slot with no dropped events leaves its flag unset, so its first drops are still
        // reported later.
        if (dropped == 0 || s->droppedMidiReported.exchange(1) != 0) continue;
        const std::string text = callerName(k) + " sent more MIDI than one block holds; " +
                                 std::to_string(dropped) + " events were dropped";
        logEngineError("audioMasterProcessEvents", text.c_str());
        ++reported;
    }
    return reported;
}

int tandorhost::reportUnsupportedOpcodes() {
    int reported = 0;
    for (int k = -1; k < kSlotCount; ++k) {
        EffectSlot* s = k < 0 ? plkSlot.load() : slots[k].load();
        if (s == nullptr) continue;
        const std::uint64_t asked = s->unsupportedOpcodes.load(std::memory_order_relaxed);
        // fetch_or records every bit asked so far and returns the bits already reported, so only
        // new opcodes remain. With asked 0b1010 and 0b0010 already reported, fresh is 0b1000 and
        // only opcode 3 is logged.
        const std::uint64_t fresh = asked & ~s->unsupportedOpcodesReported.fetch_or(asked);
        // One bit per opcode in a 64-bit word. Each new opcode gets a log line of its own and
        // counts once in the result.
        for (int opcode = 0; opcode < 64; ++opcode) {
            if ((fresh >> opcode & 1u) == 0) continue;
            const std::string text = callerName(k) + " asked for host opcode " + std::to_string(opcode) +
                                     " (" + unsupportedOpcodeText(opcode) + "), which is not supported";
            logEngineError("audioMaster", text.c_str());
            ++reported;
        }
    }
    return reported;
}

int tandorhost::reportAudioThreadFaults() {
    // All three run every time, since the sum does not short-circuit. The result is the number of
    // lines written by this call.
    return reportNonFinite() + reportDroppedMidi() + reportUnsupportedOpcodes();
}

EffectSlot* tandorhost::slotOfCaller(const AEffect* effect) const {
    if (effect == nullptr) return nullptr;
    const int slot = findSlotOf(effect);
    // Drummer slots are searched first. The companion's slot matches only when it holds this exact
    // instance, so an unknown or null instance gives null.
    if (slot >= 0) return slots[slot].load();
    EffectSlot* plk = plkSlot.load();
    return plk != nullptr && plk->effect == effect ? plk : nullptr;
}

void tandorhost::noteUnsupportedOpcode(const AEffect* effect, VstInt32 opcode) {
    // audioMaster calls this only for opcodes 0 to audioMasterUpdateDisplay, so the shift stays
    // below 64.
    const std::uint64_t bit = std::uint64_t{1} << opcode;
    {
        // The braces end the search before the log call below, and a caller found in a slot only
        // sets its bit.
        SlotSearch search(callbackReaders_);
        if (EffectSlot* s = slotOfCaller(effect)) {
            s->unsupportedOpcodes.fetch_or(bit, std::memory_order_relaxed);
            return;
        }
    }
    // A plug-in in no slot calls from its main entry or set-up, on the GUI
    // thread; on the audio thread nothing is written.
    if (renderingHere_ || (unslottedOpcodesNoted_.fetch_or(bit) & bit) != 0) return;
    const std::string text = "A plug-in asked for host opcode " + std::to_string(opcode) + " (" +
                             unsupportedOpcodeText(opcode) + "), which is not supported";
    logEngineError("audioMaster", text.c_str());
}

void tandorhost::countDroppedMidi(const AEffect* effect, int dropped) {
    // A call that dropped nothing, or that has no instance, changes no count. An instance in no
    // slot is not counted either.
    if (dropped <= 0 || effect == nullptr) return;
    SlotSearch search(callbackReaders_);
    if (EffectSlot* s = slotOfCaller(effect)) s->droppedMidiEvents.fetch_add(static_cast<std::uint64_t>(dropped), std::memory_order_relaxed);
}
