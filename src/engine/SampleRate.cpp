/*
 * Defines the global default sample rate, 44100 Hz, as a non-const float.
 */
#include "engine/SampleRate.h"

float defaultSampleRate = 44100.0f;
