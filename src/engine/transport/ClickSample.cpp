/*
 * Builds a click sound whose samples start as a copy of its original.
 */
#include "engine/transport/ClickSample.h"

#include <utility>

// The copy precedes the move because samples is declared before original.
ClickSample::ClickSample(std::vector<float> samples_, std::string name_)
    : samples(samples_), original(std::move(samples_)), name(std::move(name_)) {}
