#pragma once
// Loading wave files (standard RIFF WAVE or the packed "qfpw" form) into float
// sample arrays. The caller owns the arrays it gets. One thread at a time (the
// give-up flag of LoadWaveFile is process-wide and unsynchronised).

#include "support/samples/Farray.h"
#include "support/wave/WaveFileReader.h"

#include <cstdio>

// The LoadWave flag word.
constexpr int WAVE_PACK_MASK = 0x00FF;       // PackedArray flags wanted for the arrays
constexpr int WAVE_HEADER_ONLY = 0x0100;     // no samples: length and rate (and analysis)
constexpr int WAVE_NO_MONO_COPY = 0x0200;    // a second array only for a two-channel file
constexpr int WAVE_PACK = 0x0400;            // pack after reading, whatever the low byte says
constexpr int WAVE_ANALYSE = 0x0800;         // measure peak and attack energy
constexpr int WAVE_RANDOM_ACCESS = 0x1000;   // with delta coding: build the key table
constexpr int WAVE_SWAP_CHANNELS = 0x2000;   // return the second array, hand back the first
constexpr int WAVE_KEEP_PACKING = 0x4000;    // a packed file keeps its own packing

// Reads a wave file from the stream's position into a new array (channel 0)
// and, when second is given, a second one (channel 1, or a copy of a mono
// channel unless WAVE_NO_MONO_COPY). Gives null after a log message when the
// file is not a usable wave file; *second is then untouched. The stream stays
// the caller's, left after the last byte read.
Farray* LoadWave(FILE* stream, Farray** second, int flags, int packBits);

// LoadWave on the file at path. A file that cannot be opened is tried once
// more a second later; after such a retry failed, every later open failure
// gives null at once. No message for a missing file.
Farray* LoadWaveFile(const char* path, Farray** second, int flags, int packBits);

// A reader for the wave file at the stream's position, standing at its data,
// or null. The caller deletes it; the stream stays the caller's.
WaveFileReader* OpenWaveFileReader(FILE* stream, int keepPacking);
