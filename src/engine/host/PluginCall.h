// The way into a plug-in for every call outside its audio call: loading
// and setting it up, a change of rate, its editor, names and saved state,
// its close, and what
// the GUI thread sends it through the engine (keys, Start/Stop), as well as
// the editor idle a plug-in asks the host for. A plug-in that throws is
// expected input: the throw stops here, is logged naming the call and the
// plug-in, and the call counts as answered with 0. What that means is the
// caller's to decide (a plug-in that fails while being set up is refused;
// elsewhere the program goes on). A cancelled thread's unwind passes on.
#pragma once

#include "platform/VstInterface.h"

// A dispatcher call's answer, and whether the plug-in threw instead.
struct PluginAnswer {
    VstIntPtr value = 0;
    bool threw = false;
};

// One dispatcher call. 0 without an instance or dispatcher. `who` names the
// plug-in in the log where the engine cannot (one not in a slot, or no
// longer); null: the engine's slot that holds it names it ("Drummer 3",
// "The companion"). Any thread; logs only when the plug-in threw.
PluginAnswer callPlugin(AEffect* effect, const char* who, VstInt32 opcode, VstInt32 index = 0,
                        VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

// Shorthand for a dispatcher call whose throw changes nothing for the
// caller: the answer, 0 when the plug-in threw.
inline VstIntPtr dispatchPlugin(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                                void* ptr = nullptr, float opt = 0.0f) {
    return callPlugin(effect, nullptr, opcode, index, value, ptr, opt).value;
}

// A bundle's main entry, called with the host callback: the instance it
// made (null for none), null too when it threw (`threw` is then set). GUI
// thread.
AEffect* callMainEntry(VstPluginMainProc entry, const char* who, bool& threw);
