// The engine's audio block: MIDI delivery, processing and the mix.
#include "engine/tandorHost.h"

void tandorhost::renderBlock(float** /*outputBuffers*/, float** /*inputs*/, int /*frames*/,
                             std::uint64_t /*blockTime*/) {}
