#include "engine/host/SampleRate.h"

float defaultSampleRate = 44100.0f;
