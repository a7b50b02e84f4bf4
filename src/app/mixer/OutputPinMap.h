// Which output-mixer strip shows which output of a drummer: one strip per
// pin the plug-in describes, a stereo pin taking one strip for two outputs.
// Built once on the GUI thread; read by the audio thread afterwards.
#pragma once

#include "platform/VstInterface.h"

#include <functional>
#include <string>
#include <vector>

class OutputPinMap {
public:
    struct Strip {
        int firstOutput;    // the strip's channel
        bool stereo;        // also shows firstOutput + 1
        std::string label;  // the pin's label, UTF-8 bytes as the plug-in gave them
    };

    // Asks for output o's pin; false when the plug-in gives none.
    using PinQuery = std::function<bool(int output, VstPinProperties& pin)>;

    // Walks outputs 0..outputs-1. A refused output gets no strip; a stereo
    // pin covers the next output too, except on the last output, where it
    // counts as mono (there is no second output to show). A plug-in that
    // describes none of its outputs gets them as stereo pairs 1+2, 3+4, ...
    // labelled by number (a last odd output mono), so that what it plays in
    // stereo stays stereo and every output has a strip.
    OutputPinMap(int outputs, const PinQuery& query);

    int outputCount() const { return static_cast<int>(map_.size()); }
    const std::vector<Strip>& strips() const { return strips_; }
    // Strip index showing `output`, or -1 (out of range, or no strip). Any thread.
    int stripOf(int output) const;

private:
    void add(int output, bool stereo, std::string label);
    void addNumberedPairs(int outputs);

    std::vector<Strip> strips_;
    std::vector<int> map_;  // one entry per output; -1: no strip
};
