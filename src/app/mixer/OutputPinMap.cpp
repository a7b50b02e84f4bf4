/*
 * Builds, in one pass over a drummer's outputs, a list of strips and a map from each output to its
 * strip index. Both are filled only through add, which keeps them in step. The numbered-pair
 * fallback runs when no pin produced a strip.
 */
#include "app/mixer/OutputPinMap.h"

#include <cstring>

OutputPinMap::OutputPinMap(int outputs, const PinQuery& query) {
    if (outputs < 0)
        outputs = 0;
    // Every output starts unmapped, and refused outputs stay at -1.
    map_.assign(static_cast<std::size_t>(outputs), -1);
    for (int o = 0; o < outputs; ++o) {
        VstPinProperties pin{};
        if (!query(o, pin))
            continue;
        // The label field need not end in a NUL.
        std::string label(pin.label, strnlen(pin.label, sizeof pin.label));
        // Example with 3 outputs: a stereo pin on output 2 has no partner, so it becomes mono.
        bool stereo = (pin.flags & kVstPinIsStereo) != 0 && o + 1 < outputs;
        add(o, stereo, std::move(label));
        // The partner output is already mapped to this strip, so it is not queried.
        if (stereo)
            ++o;
    }
    if (strips_.empty())
        addNumberedPairs(outputs);
}

void OutputPinMap::add(int output, bool stereo, std::string label) {
    int index = static_cast<int>(strips_.size());
    strips_.push_back(Strip{output, stereo, std::move(label)});
    map_[static_cast<std::size_t>(output)] = index;
    if (stereo)
        map_[static_cast<std::size_t>(output) + 1] = index;
}

void OutputPinMap::addNumberedPairs(int outputs) {
    for (int o = 0; o < outputs; o += 2) {
        // With 5 outputs the labels are "1+2", "3+4" and "5".
        if (o + 1 < outputs)
            add(o, true, std::to_string(o + 1) + "+" + std::to_string(o + 2));
        else
            add(o, false, std::to_string(o + 1));
    }
}

int OutputPinMap::stripOf(int output) const {
    // Negative or too-large outputs give -1 without touching the map.
    if (output < 0 || output >= outputCount())
        return -1;
    return map_[static_cast<std::size_t>(output)];
}
