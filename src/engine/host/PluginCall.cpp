#include "engine/host/PluginCall.h"

#include "engine/host/EngineLog.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

#include <cxxabi.h>

#include <exception>
#include <string>

namespace {

// Stands for the main entry where an opcode names the call.
constexpr VstInt32 kMainEntry = -1;

// The call as the log names it, in the render's words ("EffProcessEvents()").
std::string callName(VstInt32 opcode, VstIntPtr value) {
    switch (opcode) {
    case kMainEntry: return "the main entry";
    case effOpen: return "EffOpen()";
    case effClose: return "EffClose()";
    case effSetSampleRate: return "EffSetSampleRate()";
    case effSetBlockSize: return "EffSetBlockSize()";
    // Which way it was switched matters: on at load, off only in a rate change.
    case effMainsChanged: return "EffMainsChanged(" + std::to_string(value) + ")";
    case effEditGetRect: return "EffEditGetRect()";
    case effEditOpen: return "EffEditOpen()";
    case effEditClose: return "EffEditClose()";
    case effEditIdle: return "EffEditIdle()";
    case effGetChunk: return "EffGetChunk()";
    case effSetChunk: return "EffSetChunk()";
    case effProcessEvents: return "EffProcessEvents()";
    case effGetOutputProperties: return "EffGetOutputProperties()";
    case effGetEffectName: return "EffGetEffectName()";
    case effGetVendorString: return "EffGetVendorString()";
    case effGetProductString: return "EffGetProductString()";
    case effVendorSpecific: return "EffVendorSpecific()";
    case effIdle: return "EffIdle()";
    case effGetVstVersion: return "EffGetVstVersion()";
    case effEditKeyDown: return "EffEditKeyDown()";
    default: return "dispatcher opcode " + std::to_string(opcode);
    }
}

void logThrow(const AEffect* effect, const char* who, VstInt32 opcode, VstIntPtr value, const char* what) {
    std::string name = who != nullptr ? who : "";
    if (name.empty() && theHost != nullptr) name = theHost->slotNameOf(effect);
    if (name.empty()) name = "A plug-in";
    std::string text = name + ": Serious error in " + callName(opcode, value);
    text += what != nullptr ? std::string(": ") + what : std::string("!");
    logEngineError("callPlugin", text.c_str());
}

// Runs `call`; false when the plug-in threw (logged).
template <class Call>
bool guarded(const AEffect* effect, const char* who, VstInt32 opcode, VstIntPtr value, Call&& call) {
    try {
        call();
        return true;
    } catch (const abi::__forced_unwind&) {
        // A cancelled thread must unwind.
        throw;
    } catch (const std::exception& failure) {
        logThrow(effect, who, opcode, value, failure.what());
    } catch (...) {
        logThrow(effect, who, opcode, value, nullptr);
    }
    return false;
}

}  // namespace

std::string tandorhost::slotNameOf(const AEffect* effect) {
    if (effect == nullptr) return {};
    SlotSearch search(callbackReaders_);
    const int slot = findSlotOf(effect);
    if (slot >= 0) return "Drummer " + std::to_string(slot + 1);
    // The same words as the rate change's log.
    return slotOfCaller(effect) != nullptr ? "The companion" : std::string();
}

PluginAnswer callPlugin(AEffect* effect, const char* who, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                        void* ptr, float opt) {
    PluginAnswer answer;
    if (effect == nullptr || effect->dispatcher == nullptr) return answer;
    // The answer is stored only when the call returned: a throw leaves 0.
    answer.threw = !guarded(effect, who, opcode, value,
                            [&] { answer.value = effect->dispatcher(effect, opcode, index, value, ptr, opt); });
    return answer;
}

AEffect* callMainEntry(VstPluginMainProc entry, const char* who, bool& threw) {
    AEffect* made = nullptr;
    threw = false;
    if (entry == nullptr) return nullptr;
    threw = !guarded(nullptr, who, kMainEntry, 0, [&] { made = entry(&HostCallback); });
    return threw ? nullptr : made;
}
