// The control block of the test drummer plug-in: what a test reads of it
// (every call it got, every event list, the signals it wrote) and what it
// tells it to do (signals, answers, calls back to the host, exceptions).
//
// One block per plug-in instance, inside the plug-in. A test gets its
// address with `testDrummerControl(effect)`. The block is plain data (fixed
// arrays, atomics of plain integers) so that it means the same on both sides
// of the shared-object boundary. Instances live in a static pool of the
// shared object: after effClose the block stays readable (`closed` is set)
// until the pool has to reuse it for a later instance.
//
// Threads: the plug-in writes records on whatever thread calls it; counters
// are raised with release order after their entry is written, so a reader
// that loads a count with acquire order may read every entry below it.
// Settings are written by the test, read by the plug-in on its next call.
#pragma once

#include "platform/VstInterface.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace testdrummer {

// effVendorSpecific index that returns the address of the control block.
constexpr VstInt32 kControlIndex = FourCharCode("tdrm");
// effVendorSpecific index that runs the pending commands at once, on the
// calling thread (returns the commands it ran).
constexpr VstInt32 kRunCommandsIndex = FourCharCode("tdcb");

constexpr int kMaxOutputs = 64;
constexpr int kMaxEventLists = 256;
constexpr int kMaxEventsPerList = 64;
constexpr int kMaxDispatchRecords = 512;
constexpr int kMaxChunkBytes = 8192;
constexpr int kMaxEventsToSend = 32;
constexpr int kTextBytes = 256;

// What processReplacing writes into output c at frame i (block-relative).
enum Signal : std::int32_t {
    kSignalConstant = 0,      // level[c]
    kSignalRamp = 1,          // level[c] * i / 2048
    kSignalNegativeOnly = 2,  // -level[c] at even i, -level[c] / 2 at odd i
    kSignalSilence = 3,       // 0
};

// Which entry point the host called.
enum Entry : std::int32_t {
    kEntryNone = 0,
    kEntryVstPluginMain = 1,
    kEntryMainMacho = 2,
    kEntryMain = 3,
};

// Command bits. `pendingCommands` are consumed by the next processReplacing
// or at once by effVendorSpecific `kRunCommandsIndex`; `everyBlockCommands`
// run in every processReplacing until cleared. Callbacks run before the
// outputs are written, exceptions after.
enum Command : std::uint32_t {
    kCommandKitboxStarted = 1u << 0,  // audioMasterCanDo "KitboxStarted"
    kCommandKitboxStopped = 1u << 1,  // audioMasterCanDo "KitboxStopped"
    kCommandSendTempo = 1u << 2,      // audioMasterVendorSpecific 'quil' 'temp' opt = tempoToSend
    kCommandSendEvents = 1u << 3,     // audioMasterProcessEvents with eventsToSend
    kCommandSizeWindow = 1u << 4,     // audioMasterSizeWindow index = sizeWidth, value = sizeHeight
    kCommandGetTime = 1u << 5,        // audioMasterGetTime value = timeFlagsToAsk
    kCommandHostCall = 1u << 6,       // any call: hostCall* fields
    kCommandThrowStandard = 1u << 7,  // processReplacing throws std::runtime_error(throwMessage)
    kCommandThrowOther = 1u << 8,     // processReplacing throws int 42
};

// Kinds of callback results kept in `callbackResults`.
enum CallbackKind : std::int32_t {
    kCallbackKitboxStarted = 0,
    kCallbackKitboxStopped,
    kCallbackTempo,
    kCallbackEvents,
    kCallbackSizeWindow,
    kCallbackGetTime,
    kCallbackHostCall,
    kCallbackKinds
};

struct RecordedEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    unsigned char bytes[32];  // the whole 32-byte event as received
};

struct RecordedEventList {
    VstInt32 opcode;             // effProcessEvents
    VstInt32 numEvents;          // as the host gave it
    VstInt32 storedEvents;       // at most kMaxEventsPerList
    VstInt32 processCallsBefore; // processReplacing calls seen before this list
    std::uint64_t thread;        // currentThreadTag() of the caller
    RecordedEvent events[kMaxEventsPerList];
};

struct DispatchRecord {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    std::uint64_t thread;
};

struct TestDrummerControl {
    // --- Fixed at instantiation (the build variant) ---
    VstInt32 numOutputs;
    VstInt32 numInputs;
    std::atomic<std::int32_t> entry;  // Entry the instance was made through
    VstIntPtr hostVersionAtEntry;     // audioMasterVersion, asked with a null plug-in during the entry call
    std::atomic<std::int32_t> closed; // effClose received: the instance is gone

    // --- Settings (test writes, plug-in reads) ---
    std::atomic<std::int32_t> signal;       // Signal
    std::atomic<float> level[kMaxOutputs];  // default (c + 1) / 32
    std::atomic<VstIntPtr> keyDownResult;   // answer to effEditKeyDown, default 0
    std::atomic<VstIntPtr> setChunkResult;  // answer to effSetChunk, default 1
    std::atomic<VstIntPtr> outputPropertiesResult;  // answer to effGetOutputProperties, default 1
    std::atomic<VstIntPtr> vstVersion;      // answer to effGetVstVersion, default 2400
    char productString[kTextBytes];         // effGetProductString; default the bundle's name
    char effectName[kTextBytes];            // effGetEffectName
    char vendorString[kTextBytes];          // effGetVendorString
    char pinLabels[kMaxOutputs][64];        // effGetOutputProperties labels
    std::uint32_t stereoPins;               // bit c: pin c is stereo (kVstPinIsStereo); pins from 32 on are mono
    ERect editorRect;                       // effEditGetRect, default 0, 0, 300, 400

    // --- Commands ---
    std::atomic<std::uint32_t> pendingCommands;  // Command bits, run once
    std::atomic<std::uint32_t> everyBlockCommands;  // Command bits run by every processReplacing
    float tempoToSend;
    VstInt32 eventsToSendCount;
    VstMidiEvent eventsToSend[kMaxEventsToSend];
    VstInt32 sizeWidth;
    VstInt32 sizeHeight;
    VstIntPtr timeFlagsToAsk;
    VstInt32 hostCallOpcode;
    VstInt32 hostCallIndex;
    VstIntPtr hostCallValue;
    float hostCallOpt;
    char hostCallText[kTextBytes];  // passed as ptr when hostCallUsesText
    std::int32_t hostCallUsesText;
    char throwMessage[kTextBytes];  // message of the standard exception
    std::atomic<std::int32_t> throwInProcessEvents;  // 1: standard exception, 2: int, then cleared

    // --- Results of the calls back to the host ---
    std::atomic<std::int32_t> callbacksMade[kCallbackKinds];
    std::atomic<VstIntPtr> callbackResults[kCallbackKinds];  // result of the last call of each kind
    std::atomic<std::uint64_t> callbackThread[kCallbackKinds];
    std::atomic<std::int32_t> timeInfoValid;  // the last audioMasterGetTime returned a pointer
    VstTimeInfo timeInfo;                     // copy of what it pointed to

    // --- Records ---
    std::atomic<std::int32_t> dispatchCount;  // all dispatcher calls, also past kMaxDispatchRecords
    DispatchRecord dispatches[kMaxDispatchRecords];
    std::atomic<std::int32_t> eventListCount;  // all lists, also past kMaxEventLists
    RecordedEventList eventLists[kMaxEventLists];

    std::atomic<std::int32_t> processCalls;
    std::atomic<std::int32_t> lastFrames;
    std::atomic<std::uint64_t> processThread;     // thread of the last processReplacing
    std::atomic<std::int32_t> nullInputsCalls;    // calls whose input array or any input was null
    std::atomic<std::int32_t> realInputsCalls;    // calls with every input pointer set
    std::atomic<std::int32_t> nullOutputsCalls;   // calls missing an output buffer (nothing written)

    float sampleRate;  // effSetSampleRate
    VstIntPtr blockSize;  // effSetBlockSize
    std::atomic<std::int32_t> mainsOn;  // effMainsChanged value
    std::atomic<std::int32_t> opened;   // effOpen received

    VstInt32 lastKeyIndex;  // effEditKeyDown arguments (key code, virtual key, modifiers)
    VstIntPtr lastKeyValue;
    float lastKeyOpt;
    std::atomic<std::int32_t> wheelCalls;  // effVendorSpecific 'stCA' 'Whee'
    float lastWheel;
    std::atomic<std::int32_t> editIdleCalls;
    std::atomic<std::int32_t> idleCalls;

    std::atomic<std::int32_t> getChunkCalls;
    std::atomic<std::int32_t> setChunkCalls;
    VstInt32 chunkSize;
    unsigned char chunk[kMaxChunkBytes];  // what effGetChunk hands out; effSetChunk stores here

    std::atomic<std::int32_t> editorOpen;
    unsigned long editorParent;  // X11 window given to effEditOpen
    unsigned long editorWindow;  // the child window the editor made
    // Mouse button presses the editor's window received, counted at
    // effEditIdle (the editor reads its own display connection there) once
    // a test asks for it with countEditorClicks = 1; editorCounting says
    // from when. Until then the presses (the wheel among them) go on to the
    // host's window as with an editor that takes none.
    std::atomic<std::int32_t> countEditorClicks;
    std::atomic<std::int32_t> editorCounting;
    std::atomic<std::int32_t> editorClicks;

    // --- Holding the audio thread (a plug-in busy in its process call) ---
    // While holdProcess is 1, processReplacing waits before it writes its
    // outputs, sleeping a millisecond at a time (a cancellation point);
    // heldInProcess is 1 while it waits there. The test sets holdProcess
    // back to 0 to let it go.
    std::atomic<std::int32_t> holdProcess;
    std::atomic<std::int32_t> heldInProcess;
    // The same for effProcessEvents: it waits (after recording the list)
    // while holdEvents is 1, with heldInEvents 1.
    std::atomic<std::int32_t> holdEvents;
    std::atomic<std::int32_t> heldInEvents;

    // --- Rate changes (every call is in `dispatches` too) ---
    // Bits of RateCall: those calls throw std::runtime_error(throwMessage),
    // every time until the test clears the bit. A call that throws changes
    // nothing: effMainsChanged 1 leaves the plug-in switched off.
    std::atomic<std::int32_t> throwInRateCalls;
    // Set by effMainsChanged 0, cleared by an effMainsChanged 1 that did not
    // throw; processReplacing calls that came while it was set.
    std::atomic<std::int32_t> switchedOff;
    std::atomic<std::int32_t> processWhileOff;
    // While holdSampleRate is 1, effSetSampleRate waits before it takes the
    // rate, as holdProcess; heldInSampleRate is 1 while it waits there.
    std::atomic<std::int32_t> holdSampleRate;
    std::atomic<std::int32_t> heldInSampleRate;

    // The same hold for a test in another process (the running program's
    // drummer): while the file named here exists, processReplacing holds
    // (heldInProcess 1), and once inside it creates the file named here
    // plus ".held"; it goes on once the file is gone. Empty: not used. The
    // TestDrummerHeld build takes the name from the environment variable
    // TANDOR_TEST_HOLD_FILE.
    char holdFile[kTextBytes];
    // A drummer that goes into a long call while the host takes another one
    // out: effClose of this instance sets holdProcess of the instance whose
    // block this points to, and returns once that one is held in its
    // process call. Null: not used.
    std::atomic<TestDrummerControl*> holdInClose;

    // --- A plug-in that crashes in its own close ---
    // effClose aborts the process while this is 1 (the
    // TestDrummerAbortsInClose build starts with it set).
    std::atomic<std::int32_t> abortInClose;

    // --- A plug-in that throws outside its process call ---
    // Bit n: dispatcher opcode n (0..63) throws
    // std::runtime_error(throwMessage) every time, before it does anything
    // else, until the test clears the bit. The TestDrummerThrows build
    // starts with the opcodes named by TANDOR_TEST_THROW_IN (see
    // kThrowInVariable), so that calls made before a test can reach the
    // block throw too.
    std::atomic<std::uint64_t> throwInCalls;
};

// The calls of a rate change, as bits of throwInRateCalls.
enum RateCall : std::int32_t {
    kRateCallMainsOff = 1,     // effMainsChanged 0
    kRateCallSampleRate = 2,   // effSetSampleRate
    kRateCallMainsOn = 4,      // effMainsChanged 1
};

// Exported by every test drummer: how many instances that copy of the
// plug-in made and how many effClose calls it received (reach it through
// the bundle's function pointer of this name).
constexpr const char* kInstanceCountsSymbol = "TestDrummerInstanceCounts";
using InstanceCountsProc = void (*)(int* made, int* closed);

// What the TestDrummerThrows build reads from the environment when the host
// enters it: opcode numbers separated by commas, and "entry" for the main
// entry itself (it then throws and makes no instance).
constexpr const char* kThrowInVariable = "TANDOR_TEST_THROW_IN";

// Exported by every test drummer: the control block of the last instance
// that copy of the plug-in made (null before the first), for tests of
// instances they cannot reach through the host.
constexpr const char* kLastControlSymbol = "TestDrummerLastControl";
using LastControlProc = TestDrummerControl* (*)();

// The bit of throwInCalls for `opcode`.
constexpr std::uint64_t throwBit(VstInt32 opcode) {
    return std::uint64_t{1} << opcode;
}

// Tag of the calling thread, as the plug-in records it.
inline std::uint64_t currentThreadTag() {
    return static_cast<std::uint64_t>(pthread_self());
}

// The control block of a test drummer instance, or null for another plug-in.
inline TestDrummerControl* testDrummerControl(AEffect* effect) {
    if (!effect || !effect->dispatcher) {
        return nullptr;
    }
    return reinterpret_cast<TestDrummerControl*>(
        effect->dispatcher(effect, effVendorSpecific, kControlIndex, 0, nullptr, 0.0f));
}

// Runs the pending commands now on the calling thread; returns their bits.
inline std::uint32_t runTestDrummerCommands(AEffect* effect) {
    return static_cast<std::uint32_t>(
        effect->dispatcher(effect, effVendorSpecific, kRunCommandsIndex, 0, nullptr, 0.0f));
}

// Number of dispatcher calls with `opcode` recorded so far.
inline int countDispatches(const TestDrummerControl& control, VstInt32 opcode) {
    const int total = control.dispatchCount.load(std::memory_order_acquire);
    int found = 0;
    for (int i = 0; i < total && i < kMaxDispatchRecords; ++i) {
        found += control.dispatches[i].opcode == opcode ? 1 : 0;
    }
    return found;
}

}  // namespace testdrummer
