// One click sound of the metronome: its samples (one channel) and the base
// name of the file it came from, e.g. "Click3_Soft". Owned by the engine.
#pragma once

#include <string>
#include <vector>

struct ClickSample {
    // Takes the samples and the name.
    ClickSample(std::vector<float> samples, std::string name);

    // Number of samples.
    std::size_t length() const { return samples.size(); }

    // At the engine's rate: written by the GUI thread under the host lock
    // (load, rate change), read by the audio thread under it.
    std::vector<float> samples;
    std::vector<float> original;  // as the file holds it; GUI thread
    std::string name;
};
