/*
 * Copies a plug-in's saved state out of its own memory and passes saved state back in, through the
 * guarded calls.
 */
#include "app/plugins/PluginChunk.h"

#include "app/plugins/PluginCalls.h"

#include <cstring>

std::vector<unsigned char> getPluginChunk(AEffect* effect, VstInt32* reportedSize) {
    void* data = nullptr;
    // The answer is narrowed to 32 bits before the check, so a zero or negative size copies
    // nothing but is still reported.
    const auto size = static_cast<VstInt32>(dispatchPlugin(effect, effGetChunk, 0, 0, &data));
    if (reportedSize) {
        *reportedSize = size;
    }
    std::vector<unsigned char> chunk;
    if (data && size > 0) {
        chunk.resize(static_cast<std::size_t>(size));
        std::memcpy(chunk.data(), data, chunk.size());
    }
    return chunk;
}

PluginAnswer setPluginChunk(AEffect* effect, const void* data, std::size_t size, const char* who) {
    return callPlugin(effect, who, effSetChunk, 0, static_cast<VstIntPtr>(size), const_cast<void*>(data));
}
