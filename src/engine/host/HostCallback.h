// The callback every hosted plug-in gets from its main entry: passes each
// call to the engine's audioMaster.
#pragma once

#include "platform/VstInterface.h"

// Any thread: theHost's audioMaster with these arguments; without an engine
// it logs "Host error: no host present" and answers 0.
VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt);

// What the host's log says about unsupported host opcode `opcode` (the
// text the callback once printed); "" for opcodes it answers.
const char* unsupportedOpcodeText(VstInt32 opcode);
