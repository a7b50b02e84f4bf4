// The engine's MIDI queue and the delivery of each block's MIDI to the
// companion and the drummers; start/stop messages and editor keys.
#include "engine/host/BoundedRegion.h"
#include "engine/host/EngineLog.h"
#include "engine/host/PluginCall.h"
#include "engine/host/tandorHost.h"
#include "engine/midi/EventAdmission.h"
#include "engine/mix/MixKernels.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

constexpr std::uint16_t kPlkInputMask = 0x00FF;  // the companion hears inputs 0..7

}  // namespace

void tandorhost::queueMidi(MidiEvent* events, int /*count*/) {
    if (events == nullptr) return;
    const std::uint64_t message = events->getMessage();
    const std::uint64_t status = message & 0xFF;
    // System messages never reach the plug-ins, nor stray data bytes (the
    // continuation of a system-exclusive message from an input).
    if (status < 0x80 || status >= 0xF0) return;
    const std::lock_guard<std::mutex> hold(queueLock_);
    const int fill = queueFill.load(std::memory_order_relaxed);
    if (fill + 2 > kQueueWords) return;  // full: dropped without a word
    queue[fill] = message;
    queue[fill + 1] = events->timeStamp;
    // Both words are written before the count covers them.
    queueFill.store(fill + 2, std::memory_order_release);
}

void tandorhost::playNote(int note, int velocity) {
    MidiEvent event;
    event.setMessage(static_cast<std::uint64_t>(0x92 + note * 256 + velocity * 65536));
    event.timeStamp = 0;
    event.setPort(HOST_MIDI_PORT);
    queueMidi(&event, 1);
}

VstEvents* tandorhost::buildBlockEvents(int words, std::uint64_t blockTime, int frames) {
    const int fill = queueFill.load(std::memory_order_acquire);
    words = std::min({words, fill, kQueueWords}) & ~1;
    if (words <= 0) return nullptr;
    blockEvents_.clear();
    const std::uint64_t lastFrame = frames > 0 ? static_cast<std::uint64_t>(frames - 1) : 0;
    // Whole frames per millisecond at the engine's rate, rounded down (44 at 44100 Hz).
    const auto samplesPerMs = static_cast<std::uint64_t>(getSampleRate() / 1000.0);
    for (int k = 0; k < words / 2; ++k) {
        const std::uint64_t message = queue[2 * k];
        const std::uint64_t stamp = queue[2 * k + 1];
        VstMidiEvent& event = blockMidiEvents_[k];
        event = VstMidiEvent{};
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        // Unsigned on purpose: an event stamped before the block time lands
        // on the last frame, like one stamped after the block's end.
        std::uint64_t offset = (stamp - blockTime) * samplesPerMs;
        if (offset > lastFrame) offset = lastFrame;
        event.deltaFrames = static_cast<VstInt32>(offset);
        event.flags = kVstMidiEventIsRealtime;
        for (int b = 0; b < 4; ++b) event.midiData[b] = static_cast<char>((message >> (8 * b)) & 0xFF);
        blockEvents_.add(reinterpret_cast<VstEvent*>(&event));
    }
    return blockEvents_.get();
}

VstEvents* tandorhost::filterEvents(const VstEvents* events, std::uint16_t channelMask,
                                    std::uint16_t inputMask) {
    if (events == nullptr) return nullptr;
    filteredEvents_.clear();
    VstEvent* const* entries = events->events;
    for (int k = 0; k < events->numEvents; ++k) {
        VstEvent* event = entries[k];
        if (event != nullptr && inputAdmission(*event).admits(channelMask, inputMask)) filteredEvents_.add(event);
    }
    return filteredEvents_.empty() ? nullptr : filteredEvents_.get();
}

void tandorhost::sendMIDIToPlk(VstEvents* events) {
    EffectSlot* plk = plkSlot.load(std::memory_order_acquire);
    if (plk == nullptr) return;
    const VstEvents* filtered = filterEvents(events, plk->channelMask.load(), kPlkInputMask);
    // The companion may read its list until after its processReplacing, and
    // the drummers' filters and the note mapping change the shared list and
    // the block's events before that: it gets copies of its own, unmapped.
    plkEvents_.clear();
    for (int k = 0; filtered != nullptr && k < filtered->numEvents && k < kQueueEntries; ++k) {
        const VstEvent* event = filtered->events[k];
        if (event->type != kVstMidiType) continue;
        std::memcpy(&plkMidiEvents_[k], event, sizeof(VstMidiEvent));
        plkEvents_.add(reinterpret_cast<VstEvent*>(&plkMidiEvents_[k]));
    }
    // What it missed while it sat blocks out comes first.
    plk->missedMidi.handOver(plkEvents_);
    if (plkEvents_.empty()) return;
    CriticalRegionGuard hold(plk->slotLock);
    try {
        const PluginCallWatch::Inside call(pluginCalls, PluginCallWatch::kCompanion);
        plk->dispatcher(effProcessEvents, 0, 0, plkEvents_.get(), 0.0f);
    } catch (const abi::__forced_unwind&) {
        // A cancelled thread (JACK stops its threads so) must unwind.
        throw;
    } catch (...) {
        logEngineError("sendMIDIToPlk", "Serious error in EffProcessEvents()!");
    }
}

void tandorhost::passThruEffect(int slot, float** inputs, int frames) {
    if (slot < 0 || slot >= kSlotCount) return;
    EffectSlot* s = slots[slot].load(std::memory_order_acquire);
    if (s == nullptr) return;
    const std::uint16_t channelMask = s->channelMask.load();
    const std::uint16_t portMask = s->portMask.load();
    CriticalRegionGuard hold(s->slotLock);
    try {
        const PluginCallWatch::Inside call(pluginCalls, slot);
        forwardEffectEvents(channelMask, slot, portMask);
    } catch (const abi::__forced_unwind&) {
        // A cancelled thread (JACK stops its threads so) must unwind.
        throw;
    } catch (...) {
        logEngineError("passThruEffect", "Serious error in EffProcessEvents()!\n");
    }
    // Whatever the plug-in throws stays here: the block goes on with the
    // next slot, and the guard releases the slot lock.
    try {
        const PluginCallWatch::Inside call(pluginCalls, slot);
        s->processReplacing(inputs, frames);
    } catch (const std::exception& failure) {
        logEngineError("passThruEffect", "Serious error in EffProcessReplacing(): %s", failure.what());
    } catch (const abi::__forced_unwind&) {
        // A cancelled thread (JACK stops its threads so) must unwind.
        throw;
    } catch (...) {
        logEngineError("passThruEffect", "Serious error in EffProcessReplacing(): %s",
                       "unknown exception");
    }
    // Non-finite samples are replaced as the mix reads the outputs it hears
    // (one pass over each buffer), counted in the slot.
}

void tandorhost::forwardEffectEvents(std::uint16_t channelMask, int slot, std::uint16_t portMask) {
    if (slot < 0 || slot >= kSlotCount) return;
    EffectSlot* s = slots[slot].load(std::memory_order_acquire);
    if (s == nullptr) return;
    // One list: a plug-in may keep only the last list it is handed in a
    // block. What the plug-in answers while we deliver (a drummer passing
    // MIDI through) goes to the higher slots, never back to itself. The list
    // handed over stays as it is until after the slot's processReplacing.
    VstEventList& list = *slotEvents_;
    drummerEvents_.share(effectEvents, channelMask, portMask, list);
    // What it missed while it sat blocks out comes first.
    s->missedMidi.handOver(list);
    if (!list.empty()) s->dispatcher(effProcessEvents, 0, 0, list.get(), 0.0f);
}

void tandorhost::keepMissedMidi(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    EffectSlot* s = slots[slot].load(std::memory_order_acquire);
    if (s == nullptr) return;
    // Exactly what it would have been handed, so that what it keeps follows
    // its masks and comes in order.
    VstEventList& list = *slotEvents_;
    drummerEvents_.share(effectEvents, s->channelMask.load(), s->portMask.load(), list);
    s->missedMidi.keep(list.get());
}

void tandorhost::keepPlkMissedMidi(VstEvents* events) {
    EffectSlot* plk = plkSlot.load(std::memory_order_acquire);
    if (plk == nullptr) return;
    plk->missedMidi.keep(filterEvents(events, plk->channelMask.load(), kPlkInputMask));
}

void tandorhost::shiftQueue(int words) {
    const std::lock_guard<std::mutex> hold(queueLock_);
    const int fill = queueFill.load(std::memory_order_relaxed);
    words = std::clamp(words, 0, fill) & ~1;
    if (words == 0) return;
    std::memmove(queue.get(), queue.get() + words, sizeof(std::uint64_t) * (fill - words));
    queueFill.store(fill - words, std::memory_order_release);
}

void tandorhost::clearEffectEvents() { effectEvents.clear(); }

void tandorhost::processPlk(int frames) {
    EffectSlot* plk = plkSlot.load(std::memory_order_acquire);
    if (plk == nullptr) return;
    try {
        const PluginCallWatch::Inside call(pluginCalls, PluginCallWatch::kCompanion);
        plk->processReplacing(nullptr, frames);
    } catch (const std::exception& failure) {
        logEngineError("renderBlock", "Serious error in EffProcessReplacing(): %s", failure.what());
    } catch (const abi::__forced_unwind&) {
        // A cancelled thread (JACK stops its threads so) must unwind.
        throw;
    } catch (...) {
        logEngineError("renderBlock", "Serious error in EffProcessReplacing(): %s",
                       "unknown exception");
    }
}

int tandorhost::sendRealtimeMessage(std::uint8_t status, bool all, int slot) {
    VstMidiEvent message{};
    message.type = kVstMidiType;
    message.byteSize = sizeof(VstMidiEvent);
    message.flags = kVstMidiEventIsRealtime;
    message.midiData[0] = static_cast<char>(status);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&message);

    // GUI thread: the thread that removes slots, so a slot read here stays
    // alive for the call. A drummer the render is still calling past the
    // bound is left out; the others get the message. One that sits out
    // (switched off, or in a rate change) is passed over: no MIDI reaches a
    // plug-in that is off.
    int skipped = -1;
    auto send = [&](EffectSlot* s, int k) {
        if (s->sitsOut()) return;
        BoundedRegionGuard hold(s->slotLock, pluginCalls);
        if (!hold.entered()) {
            skipped = k;
            return;
        }
        dispatchPlugin(s->effect, effProcessEvents, 0, 0, &list, 0.0f);
    };
    if (all) {
        for (int k = 0; k < kSlotCount; ++k) {
            if (EffectSlot* s = slots[k].load()) send(s, k);
        }
    } else if (slot >= 0 && slot < kSlotCount) {
        if (EffectSlot* s = slots[slot].load()) send(s, slot);
    }
    return skipped;
}

int tandorhost::sendStart(bool all, int slot) { return sendRealtimeMessage(0xFA, all, slot); }

int tandorhost::sendStop(bool all, int slot) { return sendRealtimeMessage(0xFC, all, slot); }

int tandorhost::toggleStartStop(bool all, int slot) {
    if (slot < 0 || slot >= kSlotCount) return -1;
    EffectSlot* s = slots[slot].load();
    if (s == nullptr) return -1;
    return s->playing.load() ? sendStop(all, slot) : sendStart(all, slot);
}

bool tandorhost::sendKeyToEffect(int slot, const EffectKey& key) {
    if (slot < 0 || slot >= kSlotCount) return false;
    EffectSlot* s = slots[slot].load();
    if (s == nullptr) return false;
    const VstIntPtr virtualKey = key.keyCode == 127 ? 22 : key.keyCode == 32 ? 7 : 0;
    const float modifiers = (key.shift ? 1.0f : 0.0f) + (key.alt ? 2.0f : 0.0f) +
                            (key.meta ? 4.0f : 0.0f) + (key.control ? 8.0f : 0.0f);
    return dispatchPlugin(s->effect, effEditKeyDown, key.keyCode, virtualKey, nullptr, modifiers) == 1;
}
