// The inner loops of the output mix: one source into one stereo pair, the
// master stage of a pair, and the click. Pure functions over plain buffers;
// the block render decides which sources reach which pair.
#pragma once

// Largest magnitudes seen on the left and right side.
struct PeakPair {
    float left = 0.0f;
    float right = 0.0f;
};

// One output channel of a drummer as its per-channel mixer sets it.
struct PannedChannel {
    const float* source;
    float volume;
    float pan;
};

// Every kernel that reads a drummer's outputs reads a NaN or infinity as
// +0.0 and returns how many it met: replacing, peaks and mixing are one pass.

// The channels of one drummer routed to one pair, each through its
// per-channel mixer: x = volume × source, left = x × (1 − pan) formed in
// double, right = x × pan in float, then both × slotGain. `add` adds into L
// and R, otherwise the first channel overwrites them; every frame sums the
// channels in the order given, so the results are those of one channel at a
// time in that order. Raises slotPeak with the results; own[k], unless own
// is null, gets channel k's peaks (after its volume and pan, before the
// slot gain).
int mixPannedChannels(float* L, float* R, const PannedChannel* channels, int count, int frames,
                      float slotGain, bool add, PeakPair& slotPeak, PeakPair* own);

// mixPannedChannels for one channel; returns its own peaks.
PeakPair mixPannedChannel(float* L, float* R, const float* source, int frames,
                          float volume, float pan, float slotGain, bool add, PeakPair& slotPeak);

// Two outputs of a drummer straight into a pair, each × slotGain; `add` and
// slotPeak as above.
int mixStereoSource(float* L, float* R, const float* sourceL, const float* sourceR,
                    int frames, float slotGain, bool add, PeakPair& slotPeak);

// Master stage of a pair that had a contributor: × masterGain raising
// masterPeak, or, muted, all zeros with masterPeak cleared.
void applyMaster(float* L, float* R, int frames, float masterGain, bool muted, PeakPair& masterPeak);

// Adds click[i] to L[i] and R[i] for every frame.
void addClick(float* L, float* R, const float* click, int frames);

// Sets L and R to 0.0 for every frame.
void silencePair(float* L, float* R, int frames);

// Replaces every NaN and infinity in buffer[0, frames) by 0.0; returns how
// many it replaced.
int replaceNonFinite(float* buffer, int frames);
