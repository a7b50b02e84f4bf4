#include "engine/mix/MixKernels.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline float raise(float peak, float value)
{
    return std::max(peak, std::fabs(value));
}

// The loops keep their peaks in locals and take restrict pointers: the
// output pairs, the plug-in buffers and the peak fields never overlap, and
// saying so lets the compiler keep everything in registers.
template <bool Add>
PeakPair pannedLoop(float* __restrict L, float* __restrict R, const float* __restrict source,
                    int frames, float volume, float pan, float slotGain, PeakPair& slotPeak)
{
    float ownLeft = 0.0f, ownRight = 0.0f;
    float peakLeft = slotPeak.left, peakRight = slotPeak.right;
    const double leftShare = 1.0 - static_cast<double>(pan);
    for (int i = 0; i < frames; ++i) {
        const float x = volume * source[i];
        const float left = static_cast<float>(x * leftShare);
        const float right = x * pan;
        ownLeft = raise(ownLeft, left);
        ownRight = raise(ownRight, right);
        const float cL = left * slotGain;
        const float cR = right * slotGain;
        if constexpr (Add) {
            L[i] += cL;
            R[i] += cR;
        } else {
            L[i] = cL;
            R[i] = cR;
        }
        peakLeft = raise(peakLeft, cL);
        peakRight = raise(peakRight, cR);
    }
    slotPeak = PeakPair{peakLeft, peakRight};
    return PeakPair{ownLeft, ownRight};
}

template <bool Add>
void stereoLoop(float* __restrict L, float* __restrict R, const float* __restrict sourceL,
                const float* __restrict sourceR, int frames, float slotGain, PeakPair& slotPeak)
{
    float peakLeft = slotPeak.left, peakRight = slotPeak.right;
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
        peakLeft = raise(peakLeft, cL);
        peakRight = raise(peakRight, cR);
    }
    slotPeak = PeakPair{peakLeft, peakRight};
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
        if (frames > 0)
            masterPeak = PeakPair{};
        return;
    }
    float peakLeft = masterPeak.left, peakRight = masterPeak.right;
    for (int i = 0; i < frames; ++i) {
        L[i] *= masterGain;
        R[i] *= masterGain;
        peakLeft = raise(peakLeft, L[i]);
        peakRight = raise(peakRight, R[i]);
    }
    masterPeak = PeakPair{peakLeft, peakRight};
}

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

int replaceNonFinite(float* buffer, int frames)
{
    // x − x is 0 for every finite x and NaN for NaN and both infinities.
    int replaced = 0;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= frames; i += 4) {
        const __m128 x = _mm_loadu_ps(buffer + i);
        const __m128 d = _mm_sub_ps(x, x);
        const int bad = _mm_movemask_ps(_mm_cmpunord_ps(d, d));
        if (bad != 0) {
            _mm_storeu_ps(buffer + i, _mm_andnot_ps(_mm_cmpunord_ps(d, d), x));
            replaced += __builtin_popcount(static_cast<unsigned>(bad));
        }
    }
#endif
    for (; i < frames; ++i) {
        if (!std::isfinite(buffer[i])) {
            buffer[i] = 0.0f;
            ++replaced;
        }
    }
    return replaced;
}
