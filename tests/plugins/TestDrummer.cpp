// The test drummer: a VST 2.x instrument with deterministic output that
// records everything the host does to it and calls the host back on command.
// Tests reach its state through TestDrummerControl.h.
#include "TestDrummerInstance.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include <time.h>

namespace testdrummer {
namespace {

// At most this many instances exist at once; createTestDrummer returns null once every slot is in
// use and none has been closed.
constexpr int kPoolSize = 32;
// Divisor of kSignalRamp: with level 0.5, frame 1024 of a block gets 0.5 * 1024 / 2048 = 0.25.
constexpr float kRampLength = 2048.0f;

// Instances live in static storage so that a test may read the control block
// of a closed instance. A slot is reused (oldest closed first) only when no
// fresh one is left.
alignas(Instance) unsigned char poolStorage[kPoolSize][sizeof(Instance)];
// A slot that has ever held an instance; with poolClosed, read and written only under poolMutex.
bool poolUsed[kPoolSize];
// The slot's instance got effClose, so createTestDrummer may destroy it and reuse the slot when no
// unused slot is left.
bool poolClosed[kPoolSize];
std::mutex poolMutex;
// Instances made and effClose calls received, over the life of the process.
std::atomic<int> instancesMade{0};
// Raised inside closeInstance after the abort and hold steps, so a close that aborts is never
// counted.
std::atomic<int> closesReceived{0};
// Points into static storage, so it stays readable after effClose; once its slot is reused it
// shows the newer instance's block at the same address.
std::atomic<TestDrummerControl*> lastMade{nullptr};

// Serialises the writers of the dispatcher record (GUI and audio thread).
std::mutex recordMutex;

// Valid for any AEffect made by createTestDrummer, which stores the owning Instance in
// effect->object.
Instance& instanceOf(AEffect* effect) {
    return *static_cast<Instance*>(effect->object);
}

// File name of this shared object without folder and ".so": the default
// product string, so that each copy of the plug-in names itself.
void ownName(char* out, std::size_t size) {
    // dladdr on an exported function of this library finds the file it was loaded from; if that
    // fails, or gives no file name, the name stays "TestDrummer".
    Dl_info info{};
    const char* name = "TestDrummer";
    if (dladdr(reinterpret_cast<void*>(&createTestDrummer), &info) != 0 && info.dli_fname) {
        name = info.dli_fname;
        if (const char* slash = std::strrchr(name, '/')) {
            name = slash + 1;
        }
    }
    std::size_t length = std::strlen(name);
    // Strips ".so" only when something comes before it, so "/p/TestDrummerThrows.so" gives
    // "TestDrummerThrows", while a bare ".so" is kept as is. The result is cut to size - 1
    // characters, so size must be at least 1.
    if (length > 3 && std::strcmp(name + length - 3, ".so") == 0) {
        length -= 3;
    }
    length = std::min(length, size - 1);
    std::memcpy(out, name, length);
    out[length] = '\0';
}

// Truncates to size - 1 characters and always terminates; size must not be 0.
void copyText(char* out, const char* text, std::size_t size) {
    std::size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Tells a test in another process that the process call is held: the
// file `holdFile` plus ".held".
void markHeld(const char* holdFile) {
    // Room for a holdFile of up to kTextBytes - 1 characters plus ".held" and its terminator. The
    // file is created (an existing one is left as it is) and closed at once; a failure to create
    // it is ignored.
    char marker[kTextBytes + 8];
    std::snprintf(marker, sizeof marker, "%s.held", holdFile);
    const int fd = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
    }
}

// Called on a freshly value-initialised Instance, so every field not set here starts at zero: no
// commands, no holds, an empty holdFile, no throw bits.
void setDefaults(TestDrummerControl& c, int numOutputs, int numInputs, Entry entry) {
    c.numOutputs = numOutputs;
    c.numInputs = numInputs;
    c.entry = entry;
    c.signal = kSignalConstant;
    for (int i = 0; i < kMaxOutputs; ++i) {
        // Channel 0 gets 1/32 = 0.03125, channel 15 gets 0.5, and channel 63 gets 2.0, so each
        // output is told apart by its level.
        c.level[i] = static_cast<float>(i + 1) / 32.0f;
        std::snprintf(c.pinLabels[i], sizeof c.pinLabels[i], "Out %d", i + 1);
    }
    c.keyDownResult = 0;
    c.setChunkResult = 1;
    c.outputPropertiesResult = 1;
    c.vstVersion = 2400;
    ownName(c.productString, sizeof c.productString);
    // The limit of kTextBytes - 8 leaves room for " Drums" and its terminator, so the strcat below
    // always fits: at most 247 + 6 characters.
    copyText(c.effectName, c.productString, sizeof c.effectName - 8);
    std::strcat(c.effectName, " Drums");
    copyText(c.vendorString, "Tandor Test Plug-ins", sizeof c.vendorString);
    // Two outputs form one stereo pair named "Main"; sixteen outputs make pins 12 to 15 (mask
    // 0xF000) two stereo pairs, "Overheads" and "Room". Any other count leaves every pin mono,
    // labelled "Out n".
    if (numOutputs == 2) {
        c.stereoPins = 0x3;
        copyText(c.pinLabels[0], "Main", sizeof c.pinLabels[0]);
        copyText(c.pinLabels[1], "Main", sizeof c.pinLabels[1]);
    } else if (numOutputs == 16) {
        c.stereoPins = 0xF000;
        copyText(c.pinLabels[12], "Overheads", sizeof c.pinLabels[12]);
        copyText(c.pinLabels[13], "Overheads", sizeof c.pinLabels[13]);
        copyText(c.pinLabels[14], "Room", sizeof c.pinLabels[14]);
        copyText(c.pinLabels[15], "Room", sizeof c.pinLabels[15]);
    }
    c.editorRect = ERect{0, 0, 300, 400};
    c.tempoToSend = 120.0f;
    copyText(c.throwMessage, "test drummer failure", sizeof c.throwMessage);
    // The terminator is copied too, so the initial chunk is 19 bytes: 18 characters plus the null.
    const char initialChunk[] = "test drummer state";
    std::memcpy(c.chunk, initialChunk, sizeof initialChunk);
    c.chunkSize = sizeof initialChunk;
}

// Locked because the dispatcher is called from both the GUI and the audio thread. The count keeps
// rising past kMaxDispatchRecords while the entries beyond it are dropped, and its release store
// publishes the entry before the new count.
void recordDispatch(TestDrummerControl& c, VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt) {
    std::lock_guard<std::mutex> guard(recordMutex);
    const int n = c.dispatchCount.load(std::memory_order_relaxed);
    if (n < kMaxDispatchRecords) {
        c.dispatches[n] = DispatchRecord{opcode, index, value, opt, currentThreadTag()};
    }
    c.dispatchCount.store(n + 1, std::memory_order_release);
}

// A null list is recorded as 0 events. storedEvents is clamped, so a negative count stores none
// and 100 stores 64. processCallsBefore lets a test tell whether a list came before or after a
// given process call.
void recordEvents(TestDrummerControl& c, const VstEvents* events) {
    const int n = c.eventListCount.load(std::memory_order_relaxed);
    if (n < kMaxEventLists) {
        RecordedEventList& list = c.eventLists[n];
        list.opcode = effProcessEvents;
        list.numEvents = events ? events->numEvents : 0;
        list.storedEvents = std::clamp(list.numEvents, 0, kMaxEventsPerList);
        list.processCallsBefore = c.processCalls.load(std::memory_order_relaxed);
        list.thread = currentThreadTag();
        for (int i = 0; i < list.storedEvents; ++i) {
            const VstEvent* event = events->events[i];
            RecordedEvent& out = list.events[i];
            // A null pointer inside the list is kept as an all-zero entry, so the indices still
            // match the host's list.
            if (!event) {
                out = RecordedEvent{};
                continue;
            }
            out.type = event->type;
            out.byteSize = event->byteSize;
            out.deltaFrames = event->deltaFrames;
            out.flags = event->flags;
            // Copies the first 32 bytes of the event as it lies in memory, whatever byteSize says.
            std::memcpy(out.bytes, event, sizeof out.bytes);
        }
    }
    c.eventListCount.store(n + 1, std::memory_order_release);
}

// Waits while `hold` is 1, sleeping a millisecond at a time (a
// cancellation point), with `held` 1 meanwhile.
void holdWhile(const std::atomic<std::int32_t>& hold, std::atomic<std::int32_t>& held) {
    // Returns without touching `held` when no hold is set, so `held` reads 1 only while a call is
    // actually waiting.
    if (hold.load(std::memory_order_acquire) == 0) {
        return;
    }
    held.store(1, std::memory_order_release);
    while (hold.load(std::memory_order_acquire) != 0) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    held.store(0, std::memory_order_release);
}

// The result and thread are stored before the count's release increment, so a test that sees the
// count rise with acquire order reads this call's values.
void noteCallback(TestDrummerControl& c, CallbackKind kind, VstIntPtr result) {
    c.callbackResults[kind] = result;
    c.callbackThread[kind] = currentThreadTag();
    c.callbacksMade[kind].fetch_add(1, std::memory_order_release);
}

// Hands the host an event list that this plug-in owns, then overwrites and
// frees it: a host that kept the pointer instead of copying reads garbage
// (or, under AddressSanitizer, freed memory).
VstIntPtr sendEvents(Instance& instance) {
    TestDrummerControl& c = instance.control;
    const int count = std::clamp(c.eventsToSendCount, 0, kMaxEventsToSend);
    // Header plus one pointer per event, and never fewer than two pointer slots: 5 events give
    // five, 0 events still give two.
    const std::size_t listBytes = offsetof(VstEvents, events) + sizeof(VstEvent*) * std::max(count, 2);
    auto* storage = new unsigned char[listBytes];
    auto* list = reinterpret_cast<VstEvents*>(storage);
    // At least one event is allocated even for an empty list.
    auto* events = new VstMidiEvent[std::max(count, 1)];
    list->numEvents = count;
    list->reserved = 0;
    for (int i = 0; i < count; ++i) {
        events[i] = c.eventsToSend[i];
        list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    const VstIntPtr result =
        instance.host(&instance.effect, audioMasterProcessEvents, 0, 0, list, 0.0f);
    // The overwrite comes after the callback returns and before the free, so any pointer the host
    // kept now reads the 0xEE pattern instead of the events.
    std::memset(static_cast<void*>(events), 0xEE, sizeof(VstMidiEvent) * std::max(count, 1));
    std::memset(storage, 0xEE, listBytes);
    delete[] events;
    delete[] storage;
    return result;
}

// Makes the callbacks in a fixed order, bit 0 up to bit 6, noting each result under its kind.
// Throw bits have no action here, since callers mask them out first. Returns `commands` unchanged.
std::uint32_t runCommands(Instance& instance, std::uint32_t commands) {
    TestDrummerControl& c = instance.control;
    AEffect* self = &instance.effect;
    audioMasterCallback host = instance.host;
    // Writable static buffers, because the host call takes a non-const void* where a string
    // literal would be const.
    static char started[] = "KitboxStarted";
    static char stopped[] = "KitboxStopped";
    if (commands & kCommandKitboxStarted) {
        noteCallback(c, kCallbackKitboxStarted, host(self, audioMasterCanDo, 0, 0, started, 0.0f));
    }
    if (commands & kCommandKitboxStopped) {
        noteCallback(c, kCallbackKitboxStopped, host(self, audioMasterCanDo, 0, 0, stopped, 0.0f));
    }
    if (commands & kCommandSendTempo) {
        noteCallback(c, kCallbackTempo,
                     host(self, audioMasterVendorSpecific, FourCharCode("quil"), FourCharCode("temp"),
                          nullptr, c.tempoToSend));
    }
    if (commands & kCommandSendEvents) {
        noteCallback(c, kCallbackEvents, sendEvents(instance));
    }
    if (commands & kCommandSizeWindow) {
        noteCallback(c, kCallbackSizeWindow,
                     host(self, audioMasterSizeWindow, c.sizeWidth, c.sizeHeight, nullptr, 0.0f));
    }
    if (commands & kCommandGetTime) {
        // The flags go as `value`. A nonzero result is taken as a pointer to VstTimeInfo and
        // copied at once. On a null result timeInfoValid becomes 0 and the earlier timeInfo is
        // left as it was.
        const VstIntPtr result = host(self, audioMasterGetTime, 0, c.timeFlagsToAsk, nullptr, 0.0f);
        if (result) {
            std::memcpy(&c.timeInfo, reinterpret_cast<const void*>(result), sizeof c.timeInfo);
        }
        c.timeInfoValid = result ? 1 : 0;
        noteCallback(c, kCallbackGetTime, result);
    }
    // The text buffer is passed only when hostCallUsesText is set; otherwise ptr is null.
    if (commands & kCommandHostCall) {
        noteCallback(c, kCallbackHostCall,
                     host(self, c.hostCallOpcode, c.hostCallIndex, c.hostCallValue,
                          c.hostCallUsesText ? c.hostCallText : nullptr, c.hostCallOpt));
    }
    return commands;
}

// Kept out of runCommands so that exceptions come only from processReplacing, after the outputs
// are written.
constexpr std::uint32_t kThrowCommands = kCommandThrowStandard | kCommandThrowOther;

// The signal is read once per block, so one block never mixes two signals. Any unknown value,
// kSignalSilence among them, writes zeros. With level 0.5, kSignalNegativeOnly alternates -0.5 and
// -0.25.
void writeOutputs(TestDrummerControl& c, float** outputs, VstInt32 frames) {
    const int signal = c.signal.load(std::memory_order_relaxed);
    for (int channel = 0; channel < c.numOutputs; ++channel) {
        float* out = outputs[channel];
        const float level = c.level[channel].load(std::memory_order_relaxed);
        for (VstInt32 i = 0; i < frames; ++i) {
            switch (signal) {
                case kSignalConstant: out[i] = level; break;
                case kSignalRamp: out[i] = level * static_cast<float>(i) / kRampLength; break;
                case kSignalNegativeOnly: out[i] = (i % 2 == 0) ? -level : -level / 2.0f; break;
                default: out[i] = 0.0f; break;
            }
        }
    }
}

// Steps: note the thread and frames, count calls made while switched off, check the inputs, make
// callbacks, apply the holds, write the outputs, count the call, then throw.
void processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    Instance& instance = instanceOf(effect);
    TestDrummerControl& c = instance.control;
    c.processThread = currentThreadTag();
    c.lastFrames.store(frames, std::memory_order_relaxed);
    if (c.switchedOff.load(std::memory_order_acquire) != 0) {
        c.processWhileOff.fetch_add(1, std::memory_order_relaxed);
    }

    // Inputs count as real only if the array and every channel pointer are set. A null array
    // counts as null inputs even when numInputs is 0.
    bool inputsReal = inputs != nullptr;
    for (int i = 0; inputsReal && i < c.numInputs; ++i) {
        inputsReal = inputs[i] != nullptr;
    }
    if (inputsReal) {
        // Touch every input sample, so that a host handing bad buffers is caught.
        volatile float sum = 0.0f;
        for (int i = 0; i < c.numInputs; ++i) {
            for (VstInt32 f = 0; f < frames; ++f) {
                sum = sum + inputs[i][f];
            }
        }
        c.realInputsCalls.fetch_add(1, std::memory_order_relaxed);
    } else {
        c.nullInputsCalls.fetch_add(1, std::memory_order_relaxed);
    }

    // Exchanging with 0 makes each one-shot bit run once; everyBlockCommands is only loaded, so
    // its bits repeat every block.
    const std::uint32_t commands = c.pendingCommands.exchange(0, std::memory_order_acq_rel) |
                                   c.everyBlockCommands.load(std::memory_order_acquire);
    runCommands(instance, commands & ~kThrowCommands);

    // A test in another process holds the call for as long as its file
    // exists.
    if (c.holdFile[0] != '\0' && access(c.holdFile, F_OK) == 0) {
        markHeld(c.holdFile);
        c.heldInProcess.store(1, std::memory_order_release);
        while (access(c.holdFile, F_OK) == 0) {
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        c.heldInProcess.store(0, std::memory_order_release);
    }
    // The in-process hold comes after the file hold, so both can delay the same call, one after
    // the other.
    holdWhile(c.holdProcess, c.heldInProcess);

    // A plug-in without outputs may rightly be given no output array.
    bool outputsReal = c.numOutputs == 0 || outputs != nullptr;
    for (int i = 0; outputsReal && i < c.numOutputs; ++i) {
        outputsReal = outputs[i] != nullptr;
    }
    if (outputsReal && frames > 0) {
        writeOutputs(c, outputs, frames);
    } else if (!outputsReal) {
        c.nullOutputsCalls.fetch_add(1, std::memory_order_relaxed);
    }
    // Raised before any throw, so a block that throws is still counted.
    c.processCalls.fetch_add(1, std::memory_order_release);

    // If both throw bits are set, only the standard exception is thrown.
    if (commands & kCommandThrowStandard) {
        throw std::runtime_error(c.throwMessage);
    }
    if (commands & kCommandThrowOther) {
        throw 42;
    }
}

// The accumulating entry does nothing; only processReplacing renders.
void process(AEffect*, float**, float**, VstInt32) {}

// The abort comes first, so an aborting close records and counts nothing. With holdInClose, it
// sets the other instance's holdProcess and waits up to 30000 one-millisecond sleeps for it to be
// held. That holdProcess stays 1 until the test clears it.
void closeInstance(Instance& instance) {
    if (instance.control.abortInClose.load() != 0) {
        std::abort();
    }
    if (TestDrummerControl* other = instance.control.holdInClose.load()) {
        // Back only once the render is inside the other one's call (or
        // after half a minute), so that the host's next removal finds it
        // held.
        other->holdProcess.store(1, std::memory_order_release);
        for (int k = 0; k < 30000 && other->heldInProcess.load(std::memory_order_acquire) == 0; ++k) {
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    closesReceived.fetch_add(1);
    // The editor is closed and `closed` set before the slot is marked reusable.
    closeEditor(instance);
    instance.control.closed = 1;
    std::lock_guard<std::mutex> guard(poolMutex);
    // Once marked, the slot may be destroyed and reused by createTestDrummer, but only when no
    // unused slot is left.
    for (int i = 0; i < kPoolSize; ++i) {
        if (reinterpret_cast<Instance*>(poolStorage[i]) == &instance) {
            poolClosed[i] = true;
        }
    }
}

// The control-block query is answered before anything is recorded, so fetching the block never
// adds a dispatch record. Every other call is recorded, and only then checked against
// throwInCalls.
VstIntPtr dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    Instance& instance = instanceOf(effect);
    TestDrummerControl& c = instance.control;
    if (opcode == effVendorSpecific && index == kControlIndex) {
        return reinterpret_cast<VstIntPtr>(&c);
    }
    recordDispatch(c, opcode, index, value, opt);
    // The range check keeps throwBit's shift within its 64 bits; other opcodes never throw here.
    if (opcode >= 0 && opcode < 64 && (c.throwInCalls.load() & throwBit(opcode)) != 0) {
        throw std::runtime_error(c.throwMessage);
    }
    switch (opcode) {
        case effOpen: c.opened = 1; return 0;
        case effClose: closeInstance(instance); return 0;
        case effSetSampleRate:
            // The hold comes before the throw check, and a throw leaves sampleRate unchanged.
            if (c.holdSampleRate.load(std::memory_order_acquire) != 0) {
                c.heldInSampleRate.store(1, std::memory_order_release);
                while (c.holdSampleRate.load(std::memory_order_acquire) != 0) {
                    const timespec pause{0, 1000000};
                    nanosleep(&pause, nullptr);
                }
                c.heldInSampleRate.store(0, std::memory_order_release);
            }
            if (c.throwInRateCalls.load() & kRateCallSampleRate) {
                throw std::runtime_error(c.throwMessage);
            }
            c.sampleRate = opt;
            return 0;
        case effSetBlockSize: c.blockSize = value; return 0;
        case effMainsChanged:
            // Value 0 tests the MainsOff bit and any other value tests MainsOn. A throw leaves
            // mainsOn and switchedOff as they were.
            if (c.throwInRateCalls.load() & (value == 0 ? kRateCallMainsOff : kRateCallMainsOn)) {
                throw std::runtime_error(c.throwMessage);
            }
            c.mainsOn = static_cast<std::int32_t>(value);
            c.switchedOff.store(value == 0 ? 1 : 0, std::memory_order_release);
            return 0;
        case effEditGetRect:
            // Hands out a pointer into the control block, so a later change to editorRect shows
            // through a pointer the host kept.
            if (!ptr) {
                return 0;
            }
            *static_cast<ERect**>(ptr) = &c.editorRect;
            return 1;
        // ptr carries the X11 parent window id, taken as unsigned long.
        case effEditOpen: return openEditor(instance, reinterpret_cast<unsigned long>(ptr)) ? 1 : 0;
        case effEditClose: closeEditor(instance); return 0;
        case effEditIdle: c.editIdleCalls.fetch_add(1); idleEditor(instance); return 0;
        case effIdle: c.idleCalls.fetch_add(1); return 0;
        // The returned pointer refers to the control block's buffer, and the result is its size;
        // the data can change on a later effSetChunk.
        case effGetChunk:
            if (!ptr) {
                return 0;
            }
            c.getChunkCalls.fetch_add(1);
            *static_cast<void**>(ptr) = c.chunk;
            return c.chunkSize;
        case effSetChunk: {
            // Clamped to 0..8192, so a value of 10000 stores 8192 bytes. A null ptr sets chunkSize
            // to 0. The answer comes from setChunkResult whether or not anything was stored.
            const VstIntPtr size = std::clamp<VstIntPtr>(value, 0, kMaxChunkBytes);
            if (ptr && size > 0) {
                std::memcpy(c.chunk, ptr, static_cast<std::size_t>(size));
            }
            c.chunkSize = static_cast<VstInt32>(ptr ? size : 0);
            c.setChunkCalls.fetch_add(1);
            return c.setChunkResult.load();
        }
        case effProcessEvents: {
            recordEvents(c, static_cast<const VstEvents*>(ptr));
            holdWhile(c.holdEvents, c.heldInEvents);
            // The list is recorded and the hold applied before this. The exchange makes the throw
            // happen once; any value other than 1 or 2 is cleared without a throw.
            const int toThrow = c.throwInProcessEvents.exchange(0);
            if (toThrow == 1) {
                throw std::runtime_error(c.throwMessage);
            }
            if (toThrow == 2) {
                throw 42;
            }
            return 1;
        }
        case effGetOutputProperties: {
            // A null ptr or an out-of-range index returns 0 without writing the pin.
            if (!ptr || index < 0 || index >= c.numOutputs) {
                return 0;
            }
            auto* pin = static_cast<VstPinProperties*>(ptr);
            std::memset(pin, 0, sizeof *pin);
            copyText(pin->label, c.pinLabels[index], sizeof pin->label);
            copyText(pin->shortLabel, c.pinLabels[index], sizeof pin->shortLabel);
            // Only pins below 32 can be stereo, since stereoPins has 32 bits and a wider shift is
            // not defined.
            pin->flags = kVstPinIsActive | (index < 32 && (c.stereoPins >> index) & 1 ? kVstPinIsStereo : 0);
            return c.outputPropertiesResult.load();
        }
        // These three write into a buffer of the given VST length, truncating and terminating, and
        // return 1 only when a buffer was given.
        case effGetEffectName: if (ptr) copyText(static_cast<char*>(ptr), c.effectName, kVstMaxProductStrLen); return ptr ? 1 : 0;
        case effGetVendorString: if (ptr) copyText(static_cast<char*>(ptr), c.vendorString, kVstMaxVendorStrLen); return ptr ? 1 : 0;
        case effGetProductString: if (ptr) copyText(static_cast<char*>(ptr), c.productString, kVstMaxProductStrLen); return ptr ? 1 : 0;
        case effGetVendorVersion: return 1000;
        case effGetPlugCategory: return 2;  // kPlugCategSynth
        // Answers 1 for the four event capabilities, -1 for any other string, and 0 for a null
        // string.
        case effCanDo: {
            const char* what = static_cast<const char*>(ptr);
            if (!what) {
                return 0;
            }
            for (const char* known : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent"}) {
                if (std::strcmp(what, known) == 0) {
                    return 1;
                }
            }
            return -1;
        }
        case effVendorSpecific:
            if (index == kRunCommandsIndex) {
                // Pending throw bits are cleared by the exchange and dropped here without
                // throwing.
                return static_cast<VstIntPtr>(runCommands(instance, c.pendingCommands.exchange(0) & ~kThrowCommands));
            }
            // A call with any other index or value returns 0 and records nothing beyond the
            // dispatch record.
            if (index == FourCharCode("stCA") && value == FourCharCode("Whee")) {
                c.lastWheel = opt;
                c.wheelCalls.fetch_add(1);
                return 1;
            }
            return 0;
        // Stores the arguments and answers with keyDownResult.
        case effEditKeyDown:
            c.lastKeyIndex = index;
            c.lastKeyValue = value;
            c.lastKeyOpt = opt;
            return c.keyDownResult.load();
        case effGetVstVersion: return c.vstVersion.load();
        default: return 0;
    }
}

}  // namespace

// A null host returns null, and so does a host that answers 0 to the version query. That query is
// made with a null effect, since no instance exists yet.
AEffect* createTestDrummer(audioMasterCallback host, int numOutputs, int numInputs, Entry entry) {
    if (!host) {
        return nullptr;
    }
    // Like most real plug-ins: ask the host's version before there is an
    // instance to name, and refuse a host that does not answer.
    const VstIntPtr hostVersion = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    if (hostVersion == 0) {
        return nullptr;
    }
    Instance* instance = nullptr;
    {
        std::lock_guard<std::mutex> guard(poolMutex);
        int slot = -1;
        // First choice: the lowest-numbered slot that has never been used.
        for (int i = 0; i < kPoolSize && slot < 0; ++i) {
            if (!poolUsed[i]) {
                slot = i;
            }
        }
        // Otherwise the lowest-numbered closed slot. Its old instance is destroyed before the new
        // one is built in the same storage.
        for (int i = 0; i < kPoolSize && slot < 0; ++i) {
            if (poolClosed[i]) {
                slot = i;
                reinterpret_cast<Instance*>(poolStorage[i])->~Instance();
            }
        }
        // Every slot is open, so no instance is made and no count is raised.
        if (slot < 0) {
            return nullptr;
        }
        poolUsed[slot] = true;
        poolClosed[slot] = false;
        // Value-initialised, so the control block starts from zeros before setDefaults.
        instance = new (poolStorage[slot]) Instance{};
    }
    instancesMade.fetch_add(1);
    instance->host = host;
    TestDrummerControl& c = instance->control;
    setDefaults(c, numOutputs, numInputs, entry);
    c.hostVersionAtEntry = hostVersion;
    // Published only after the defaults are set, so a test reading lastControl sees a filled
    // block.
    lastMade.store(&c);

    AEffect& e = instance->effect;
    e.magic = kEffectMagic;
    e.dispatcher = &dispatcher;
    e.process = &process;
    e.numPrograms = 1;
    e.numParams = 0;
    e.numInputs = numInputs;
    e.numOutputs = numOutputs;
    // Announces an editor, processReplacing, chunk state and a synth, with no parameters and a
    // single program.
    e.flags = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    e.object = instance;
    e.uniqueID = FourCharCode("TDrm");
    e.version = 1000;
    e.processReplacing = &processReplacing;
    return &e;
}

TestDrummerControl* lastControl() {
    return lastMade.load();
}

// Either pointer may be null; only the counts asked for are written.
void instanceCounts(int* made, int* closed) {
    if (made) {
        *made = instancesMade.load();
    }
    if (closed) {
        *closed = closesReceived.load();
    }
}

}  // namespace testdrummer
