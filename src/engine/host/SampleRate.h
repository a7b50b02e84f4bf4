// The rate the engine works at. The application sets it to 44100 before the
// engine exists; the engine copies it into its time information, and a new
// audio stream at another rate changes both (tandorhost::setSampleRate).
#pragma once

// Frames per second given to plug-ins loaded from now on. GUI thread.
extern float defaultSampleRate;

#include <vector>

// The rate the click sound files are played at unchanged.
constexpr double kClickFileRate = 44100.0;

// A click as its file holds it, brought to `rate` with the FFT resampler.
// Allocates: GUI thread.
std::vector<float> clickAtRate(const std::vector<float>& original, double rate);
