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

#if defined(__SSE2__)
// Four running peaks at once. A NaN value leaves the peak as it was, as
// std::max does in the scalar form: maxps gives its second operand then.
inline __m128 raise4(__m128 peak, __m128 value)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), value);
    return _mm_max_ps(magnitude, peak);
}

// The largest of four peaks; none is NaN.
inline float largest(__m128 peaks)
{
    __m128 m = _mm_max_ps(peaks, _mm_movehl_ps(peaks, peaks));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}
#endif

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
    int i = 0;
#if defined(__SSE2__)
    {
        const __m128 vol = _mm_set1_ps(volume);
        const __m128 right = _mm_set1_ps(pan);
        const __m128 gain = _mm_set1_ps(slotGain);
        const __m128d share = _mm_set1_pd(leftShare);
        // When the left share is a float, the double product of two floats
        // is exact and rounds once to the float product: the same value.
        const float floatShare = static_cast<float>(leftShare);
        const bool shareIsFloat = static_cast<double>(floatShare) == leftShare;
        const __m128 shareF = _mm_set1_ps(floatShare);
        __m128 ol = _mm_setzero_ps(), orr = _mm_setzero_ps();
        __m128 pl = _mm_setzero_ps(), pr = _mm_setzero_ps();
        for (; i + 4 <= frames; i += 4) {
            const __m128 x = _mm_mul_ps(vol, _mm_loadu_ps(source + i));
            __m128 left;
            if (shareIsFloat) {
                left = _mm_mul_ps(x, shareF);
            } else {
                // The left share in double, as the scalar loop forms it.
                const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(x), share));
                const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), share));
                left = _mm_movelh_ps(lo, hi);
            }
            const __m128 r = _mm_mul_ps(x, right);
            ol = raise4(ol, left);
            orr = raise4(orr, r);
            const __m128 cL = _mm_mul_ps(left, gain);
            const __m128 cR = _mm_mul_ps(r, gain);
            if constexpr (Add) {
                _mm_storeu_ps(L + i, _mm_add_ps(_mm_loadu_ps(L + i), cL));
                _mm_storeu_ps(R + i, _mm_add_ps(_mm_loadu_ps(R + i), cR));
            } else {
                _mm_storeu_ps(L + i, cL);
                _mm_storeu_ps(R + i, cR);
            }
            pl = raise4(pl, cL);
            pr = raise4(pr, cR);
        }
        ownLeft = largest(ol);
        ownRight = largest(orr);
        peakLeft = std::max(peakLeft, largest(pl));
        peakRight = std::max(peakRight, largest(pr));
    }
#endif
    for (; i < frames; ++i) {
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
    int i = 0;
#if defined(__SSE2__)
    {
        const __m128 gain = _mm_set1_ps(slotGain);
        __m128 pl = _mm_setzero_ps(), pr = _mm_setzero_ps();
        for (; i + 4 <= frames; i += 4) {
            const __m128 cL = _mm_mul_ps(gain, _mm_loadu_ps(sourceL + i));
            const __m128 cR = _mm_mul_ps(gain, _mm_loadu_ps(sourceR + i));
            if constexpr (Add) {
                _mm_storeu_ps(L + i, _mm_add_ps(_mm_loadu_ps(L + i), cL));
                _mm_storeu_ps(R + i, _mm_add_ps(_mm_loadu_ps(R + i), cR));
            } else {
                _mm_storeu_ps(L + i, cL);
                _mm_storeu_ps(R + i, cR);
            }
            pl = raise4(pl, cL);
            pr = raise4(pr, cR);
        }
        peakLeft = std::max(peakLeft, largest(pl));
        peakRight = std::max(peakRight, largest(pr));
    }
#endif
    for (; i < frames; ++i) {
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
    int i = 0;
#if defined(__SSE2__)
    {
        const __m128 gain = _mm_set1_ps(masterGain);
        __m128 pl = _mm_setzero_ps(), pr = _mm_setzero_ps();
        for (; i + 4 <= frames; i += 4) {
            const __m128 l = _mm_mul_ps(_mm_loadu_ps(L + i), gain);
            const __m128 r = _mm_mul_ps(_mm_loadu_ps(R + i), gain);
            _mm_storeu_ps(L + i, l);
            _mm_storeu_ps(R + i, r);
            pl = raise4(pl, l);
            pr = raise4(pr, r);
        }
        peakLeft = std::max(peakLeft, largest(pl));
        peakRight = std::max(peakRight, largest(pr));
    }
#endif
    for (; i < frames; ++i) {
        L[i] *= masterGain;
        R[i] *= masterGain;
        peakLeft = raise(peakLeft, L[i]);
        peakRight = raise(peakRight, R[i]);
    }
    masterPeak = PeakPair{peakLeft, peakRight};
}

void addClick(float* L, float* R, const float* click, int frames)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= frames; i += 4) {
        const __m128 c = _mm_loadu_ps(click + i);
        _mm_storeu_ps(L + i, _mm_add_ps(_mm_loadu_ps(L + i), c));
        _mm_storeu_ps(R + i, _mm_add_ps(_mm_loadu_ps(R + i), c));
    }
#endif
    for (; i < frames; ++i) {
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
