// A plug-in's opaque saved state (effGetChunk / effSetChunk with index 0),
// for the project files. GUI thread; the plug-in may be processing on the
// audio thread meanwhile, as the interface allows.
#pragma once

#include "engine/host/PluginCall.h"
#include "platform/VstInterface.h"

#include <cstddef>
#include <vector>

// The plug-in's whole state as it hands it out (a copy; empty when it hands
// out nothing). `reportedSize` receives the dispatcher's answer taken as a
// 32-bit signed size, which the project format writes as given.
std::vector<unsigned char> getPluginChunk(AEffect* effect, VstInt32* reportedSize = nullptr);
// Hands `size` bytes of saved state to the plug-in; its answer, and
// whether it threw (logged, as `who` when given).
PluginAnswer setPluginChunk(AEffect* effect, const void* data, std::size_t size, const char* who = nullptr);
