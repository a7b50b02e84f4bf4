// The one thing the audio output host knows about whoever renders its audio.
#pragma once

#include <cstdint>

class CWorkThread {
public:
    // Renders `frames` frames into `outputs` (16 buffers of 2048 floats).
    // `channels` is the number of device channels in use; `blockTime` is the
    // block's time in milliseconds for MIDI offsets. Audio thread only.
    virtual bool render(float** outputs, void* input, int frames, int channels, int64_t blockTime) = 0;

protected:
    // Owners delete the concrete relay, never through this interface.
    ~CWorkThread() = default;
};
