/*
 * Stereo mixing loops over one block: a mono source is scaled by volume, split by a linear pan and
 * scaled by a slot gain; a stereo source is scaled by a slot gain; the master gain or mute is
 * applied; a mono click goes to both sides. A runtime bool picks a template instance, so each loop
 * overwrites or adds with no per-sample branch. Peaks are running maxima of absolute values,
 * raised into the caller's PeakPair and never lowered, except that a mute clears the master peak.
 */
#include "engine/MixKernels.h"

#include <algorithm>
#include <cmath>

namespace {

inline float raise(float peak, float value)
{
    return std::max(peak, std::fabs(value));
}

// Returns the source's own peak after volume and pan but before the slot gain, while slotPeak is
// raised with what is written. For example, pan 0.25, volume 1 and sample 0.8 give left 0.6 and
// right 0.2.
template <bool Add>
PeakPair pannedLoop(float* L, float* R, const float* source, int frames, float volume,
                    float pan, float slotGain, PeakPair& slotPeak)
{
    PeakPair own;
    const double leftShare = 1.0 - static_cast<double>(pan);
    for (int i = 0; i < frames; ++i) {
        const float x = volume * source[i];
        const float left = static_cast<float>(x * leftShare);
        const float right = x * pan;
        own.left = raise(own.left, left);
        own.right = raise(own.right, right);
        const float cL = left * slotGain;
        const float cR = right * slotGain;
        if constexpr (Add) {
            L[i] += cL;
            R[i] += cR;
        } else {
            L[i] = cL;
            R[i] = cR;
        }
        slotPeak.left = raise(slotPeak.left, cL);
        slotPeak.right = raise(slotPeak.right, cR);
    }
    return own;
}

// Unlike pannedLoop, this loop returns no peak of its own: only slotPeak is raised, after the
// gain.
template <bool Add>
void stereoLoop(float* L, float* R, const float* sourceL, const float* sourceR, int frames,
                float slotGain, PeakPair& slotPeak)
{
    for (int i = 0; i < frames; ++i) {
        const float cL = slotGain * sourceL[i];
        const float cR = slotGain * sourceR[i];
        if constexpr (Add) {
            L[i] += cL;
            R[i] += cR;
        } else {
            L[i] = cL;
            R[i] = cR;
        }
        slotPeak.left = raise(slotPeak.left, cL);
        slotPeak.right = raise(slotPeak.right, cR);
    }
}

}

PeakPair mixPannedChannel(float* L, float* R, const float* source, int frames,
                          float volume, float pan, float slotGain, bool add, PeakPair& slotPeak)
{
    return add ? pannedLoop<true>(L, R, source, frames, volume, pan, slotGain, slotPeak)
               : pannedLoop<false>(L, R, source, frames, volume, pan, slotGain, slotPeak);
}

void mixStereoSource(float* L, float* R, const float* sourceL, const float* sourceR,
                     int frames, float slotGain, bool add, PeakPair& slotPeak)
{
    if (add)
        stereoLoop<true>(L, R, sourceL, sourceR, frames, slotGain, slotPeak);
    else
        stereoLoop<false>(L, R, sourceL, sourceR, frames, slotGain, slotPeak);
}

void applyMaster(float* L, float* R, int frames, float masterGain, bool muted, PeakPair& masterPeak)
{
    if (muted) {
        silencePair(L, R, frames);
        // Only a block with frames resets the master peak; with zero frames the old peak stays.
        if (frames > 0)
            masterPeak = PeakPair{};
        return;
    }
    for (int i = 0; i < frames; ++i) {
        L[i] *= masterGain;
        R[i] *= masterGain;
        masterPeak.left = raise(masterPeak.left, L[i]);
        masterPeak.right = raise(masterPeak.right, R[i]);
    }
}

// The click is mono and goes unscaled into both sides.
void addClick(float* L, float* R, const float* click, int frames)
{
    for (int i = 0; i < frames; ++i) {
        L[i] += click[i];
        R[i] += click[i];
    }
}

void silencePair(float* L, float* R, int frames)
{
    std::fill(L, L + frames, 0.0f);
    std::fill(R, R + frames, 0.0f);
}
