/*
 * Takes every call a hosted plug-in makes back to the host and hands it to the one engine in
 * theHost. Opcodes that have a text in kUnsupportedText are only noted for the fault reports and
 * answered 0 at once. The rest are answered in audioMaster's switch: version, idle, time info,
 * MIDI events, window size, names, tempo and can-do questions. findSlotOf maps an instance to its
 * drummer slot, and the callers here use it under a SlotSearch on callbackReaders_.
 */
#include "engine/host/HostCallback.h"

#include "engine/host/EngineLog.h"
#include "engine/host/PluginCall.h"
#include "engine/host/tandorHost.h"

#include <cmath>
#include <cstring>

namespace {

// What the host notes for the opcodes it does not support, by opcode;
// null where it answers instead.
constexpr const char* kUnsupportedText[] = {
    "OnSetParameterAutomated(nEffect, index, opt",   // 0
    nullptr,                                          // 1 version
    " OnGetCurrentUniqueId(nEffect",                  // 2
    nullptr, nullptr, nullptr, nullptr, nullptr,      // 3-7
    nullptr,                                          // 8 process events
    " OnSetTime(nEffect, value, (VstTimeInfo *)ptr",  // 9
    " OnTempoAt(nEffect, value",                      // 10
    " OnGetNumAutomatableParameters(nEffect",         // 11
    " OnGetParameterQuantization(nEffect",            // 12
    " OnIoChanged(nEffect",                           // 13
    nullptr, nullptr,                                 // 14-15
    " OnUpdateSampleRate(nEffect",                    // 16
    " OnUpdateBlockSize(nEffect",                     // 17
    " OnGetInputLatency(nEffect",                     // 18
    " OnGetOutputLatency(nEffect",                    // 19
    " GetPreviousPlugIn(nEffect",                     // 20
    " GetNextPlugIn(nEffect",                         // 21
    " OnWillProcessReplacing(nEffect",                // 22
    " OnGetCurrentProcessLevel(nEffect",              // 23
    " OnGetAutomationState(nEffect",                  // 24
    "OnOfflineStart(nEffect,",                        // 25
    " OnOfflineRead(nEffect,",                        // 26
    " OnOfflineWrite(nEffect,",                       // 27
    " OnOfflineGetCurrentPass(nEffect",               // 28
    " OnOfflineGetCurrentMetaPass(nEffect",           // 29
    "OnSetOutputSampleRate(nEffect, opt",             // 30
    " OnGetOutputSpeakerArrangement(nEffect, ",       // 31
    nullptr, nullptr, nullptr, nullptr,               // 32-35
    "// undefined in VST 2.0 specification",          // 36
    nullptr,                                          // 37
    " OnGetHostLanguage(",                            // 38
    " (long)OnOpenWindow(nEffect, (VstWindow *)ptr",  // 39
    " OnCloseWindow(nEffect, (VstWindow *)ptr",       // 40
    " (long)OnGetDirectory(nEffect",                  // 41
    " OnUpdateDisplay(nEffect",                       // 42
};
// Keeps the table one entry per opcode up to audioMasterUpdateDisplay, so the lookups in
// audioMaster and unsupportedOpcodeText stay inside it for every opcode they accept.
static_assert(std::size(kUnsupportedText) == audioMasterUpdateDisplay + 1);

constexpr const char* kVendorString = "Quillfen";
// A tempo request must carry both codes, this one in index and kTempoValue in value, or it is
// ignored.
constexpr VstInt32 kTempoIndex = FourCharCode("quil");
constexpr VstInt32 kTempoValue = FourCharCode("temp");
// The range the tempo box accepts.
constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 300.0;

}  // namespace

const char* unsupportedOpcodeText(VstInt32 opcode) {
    // Callers get "" rather than null, so the fault reports can append the result to a std::string
    // without a check.
    if (opcode < 0 || opcode > audioMasterUpdateDisplay) return "";
    const char* text = kUnsupportedText[opcode];
    return text != nullptr ? text : "";
}

VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) {
    // With no engine the call is logged and answered 0. audioMaster itself also answers 0 to any
    // instance that is not theHost.
    tandorhost* host = theHost;
    if (host == nullptr) {
        logEngineError("HostCallback", "Host error: no host present");
        return 0;
    }
    return host->audioMaster(effect, opcode, index, value, ptr, opt);
}

// Returns the first drummer slot holding this instance, or -1 for null or none. The companion's
// slot is not searched here.
int tandorhost::findSlotOf(const AEffect* effect) const {
    if (effect == nullptr) return -1;
    for (int k = 0; k < kSlotCount; ++k) {
        const EffectSlot* slot = slots[k].load();
        if (slot != nullptr && slot->effect == effect) return k;
    }
    return -1;
}

VstIntPtr tandorhost::audioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt) {
    // Opcodes outside the table's range answer 0 without being noted.
    if (this != theHost || opcode < 0 || opcode > audioMasterUpdateDisplay) return 0;
    // A non-null text marks the opcode as unsupported. Opcodes with a null entry are answered by
    // the switch, or by its default with 0.
    if (kUnsupportedText[opcode] != nullptr) {
        // Plug-ins ask these from their process call too: nothing printed
        // or logged here, the answer is 0 at once.
        noteUnsupportedOpcode(effect, opcode);
        return 0;
    }

    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterIdle:
        // The plug-in's request for idle comes back to it as effEditIdle through dispatchPlugin,
        // so a throw there is logged and the answer stays 0.
        dispatchPlugin(effect, effEditIdle);
        return 0;
    case audioMasterWantMidi:
    case audioMasterNeedIdle:
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterGetTime: {
        // Plug-ins may write through the pointer they get (one that zeroes
        // the sample rate would stop the transport for good): each thread
        // gets a copy of its own, rewritten on every call before it is read.
        thread_local VstTimeInfo handedOut;
        handedOut = timeInfoCopy();
        return reinterpret_cast<VstIntPtr>(&handedOut);
    }
    case audioMasterProcessEvents:
        // Copied now: the plug-in owns its list and may free it at any time.
        countDroppedMidi(effect, effectEvents.append(static_cast<const VstEvents*>(ptr), !renderingHere_, effect));
        return 0;
    case audioMasterSizeWindow: {
        SlotSearch search(callbackReaders_);
        const int slot = findSlotOf(effect);
        // Only drummer slots are resized. The companion or an unknown instance gets 0.
        if (slot < 0) return 0;
        // The answer is 1 even when no listener is set.
        if (SizeListener* listener = sizeListener.load()) listener->sizeWindow(slot);
        return 1;
    }
    case audioMasterGetVendorString:
        if (ptr == nullptr) return 0;
        // Copies the terminating zero as well.
        std::memcpy(ptr, kVendorString, std::strlen(kVendorString) + 1);
        return 1;
    case audioMasterGetProductString:
        if (ptr == nullptr) return 0;
        // productString_ is at most the published 64 bytes, zero included.
        std::memcpy(ptr, productString_, std::strlen(productString_) + 1);
        return 1;
    case audioMasterVendorSpecific:
        // NaN and infinities are refused before truncation.
        if (index == kTempoIndex && value == kTempoValue && std::isfinite(opt)) {
            const double tempo = std::trunc(static_cast<double>(opt));
            if (tempo >= kMinTempo && tempo <= kMaxTempo) setTempo(tempo);
        }
        return 0;
    case audioMasterCanDo: {
        const char* question = static_cast<const char*>(ptr);
        if (question == nullptr) return 0;
        // sizeWindow is the only question answered 1. The two started and stopped messages are
        // answered 0 and only set the calling drummer's playing flag.
        if (std::strcmp(question, "sizeWindow") == 0) return 1;
        const bool started = std::strcmp(question, "KitboxStarted") == 0;
        if (started || std::strcmp(question, "KitboxStopped") == 0) {
            SlotSearch search(callbackReaders_);
            const int slot = findSlotOf(effect);
            if (slot >= 0) {
                // An instance in no drummer slot, such as the companion, leaves every flag as it
                // is.
                if (EffectSlot* s = slots[slot].load()) s->playing.store(started ? 1 : 0);
            }
        }
        return 0;
    }
    default:  // 4, 5: no answer
        return 0;
    }
}
