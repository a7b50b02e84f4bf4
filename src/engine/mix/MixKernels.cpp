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

// The smallest of four values; none is NaN.
inline float smallest(__m128 values)
{
    __m128 m = _mm_min_ps(values, _mm_movehl_ps(values, values));
    m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

// The four samples with every NaN and infinity made +0.0, as they are read
// for mixing; `bad` counts them down, one lane each (x − x is 0 for every
// finite x and NaN for the others).
inline __m128 finiteOr0(__m128 x, __m128i& bad)
{
    const __m128 d = _mm_sub_ps(x, x);
    const __m128 nonFinite = _mm_cmpunord_ps(d, d);
    bad = _mm_add_epi32(bad, _mm_castps_si128(nonFinite));  // −1 per lane hit
    return _mm_andnot_ps(nonFinite, x);
}

// The count finiteOr0 kept, as a positive number.
inline int laneSum(__m128i bad)
{
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bad);
    return -(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

inline float finiteOr0(float x, int& replaced)
{
    if (std::isfinite(x))
        return x;
    ++replaced;
    return 0.0f;
}

// The loops keep their peaks in locals and take restrict pointers: the
// output pairs, the plug-in buffers and the peak fields never overlap, and
// saying so lets the compiler keep everything in registers.

// The left share in double, as the pan law forms it.
inline float leftOf(float x, double leftShare)
{
    return static_cast<float>(x * leftShare);
}

// When 1 − pan is a float, the double product of two floats is exact and
// rounds once to the float product: the float multiply gives the same value.
inline bool shareIsFloat(float pan)
{
    const double share = 1.0 - static_cast<double>(pan);
    return static_cast<double>(static_cast<float>(share)) == share;
}

// Up to four channels of one drummer into one pair in a single pass over L
// and R, each frame summing them in order. The channel loops are unrolled
// so that each channel's values stay in registers. Rather than the peaks, the loop
// keeps each source's smallest and largest sample (both starting at 0): see
// pannedPeaks. A NaN sample moves neither, as it raises no peak.
template <int N, bool Add, bool FloatShares>
int pannedGroup(float* __restrict L, float* __restrict R, const PannedChannel* channels,
                int frames, float slotGain, float* __restrict low, float* __restrict high)
{
    int replaced = 0;
    const float* __restrict source[N];
    float volume[N], pan[N], lo[N], hi[N];
    double leftShare[N];
    #pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
        source[k] = channels[k].source;
        volume[k] = channels[k].volume;
        pan[k] = channels[k].pan;
        leftShare[k] = 1.0 - static_cast<double>(pan[k]);
        lo[k] = hi[k] = 0.0f;
    }
    int i = 0;
#if defined(__SSE2__)
    {
        const __m128 gain = _mm_set1_ps(slotGain);
        __m128 vol[N], right[N], shareF[N], vlo[N], vhi[N];
        __m128d share[N];
        #pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            vol[k] = _mm_set1_ps(volume[k]);
            right[k] = _mm_set1_ps(pan[k]);
            shareF[k] = _mm_set1_ps(static_cast<float>(leftShare[k]));
            share[k] = _mm_set1_pd(leftShare[k]);
            vlo[k] = vhi[k] = _mm_setzero_ps();
        }
        __m128i bad = _mm_setzero_si128();  // per lane: minus the samples replaced
        for (; i + 4 <= frames; i += 4) {
            __m128 sumL = Add ? _mm_loadu_ps(L + i) : _mm_setzero_ps();
            __m128 sumR = Add ? _mm_loadu_ps(R + i) : _mm_setzero_ps();
            #pragma GCC unroll 4
            for (int k = 0; k < N; ++k) {
                const __m128 s = finiteOr0(_mm_loadu_ps(source[k] + i), bad);
                // maxps and minps give their second operand when one is NaN.
                vhi[k] = _mm_max_ps(s, vhi[k]);
                vlo[k] = _mm_min_ps(s, vlo[k]);
                const __m128 x = _mm_mul_ps(vol[k], s);
                __m128 left;
                if constexpr (FloatShares) {
                    left = _mm_mul_ps(x, shareF[k]);
                } else {
                    const __m128 l = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(x), share[k]));
                    const __m128 h = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), share[k]));
                    left = _mm_movelh_ps(l, h);
                }
                const __m128 cL = _mm_mul_ps(left, gain);
                const __m128 cR = _mm_mul_ps(_mm_mul_ps(x, right[k]), gain);
                // The first channel of a pair overwrites: 0 + c would turn
                // a −0 into +0.
                if (Add || k > 0) {
                    sumL = _mm_add_ps(sumL, cL);
                    sumR = _mm_add_ps(sumR, cR);
                } else {
                    sumL = cL;
                    sumR = cR;
                }
            }
            _mm_storeu_ps(L + i, sumL);
            _mm_storeu_ps(R + i, sumR);
        }
        #pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            lo[k] = smallest(vlo[k]);
            hi[k] = largest(vhi[k]);
        }
        replaced = laneSum(bad);
    }
#endif
    for (; i < frames; ++i) {
        float sumL = Add ? L[i] : 0.0f;
        float sumR = Add ? R[i] : 0.0f;
        #pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            const float s = finiteOr0(source[k][i], replaced);
            hi[k] = std::max(hi[k], s);
            lo[k] = std::min(lo[k], s);
            const float x = volume[k] * s;
            const float cL = leftOf(x, leftShare[k]) * slotGain;
            const float cR = x * pan[k] * slotGain;
            if (Add || k > 0) {
                sumL += cL;
                sumR += cR;
            } else {
                sumL = cL;
                sumR = cR;
            }
        }
        L[i] = sumL;
        R[i] = sumR;
    }
    #pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
        low[k] = lo[k];
        high[k] = hi[k];
    }
    return replaced;
}

template <bool Add, bool FloatShares>
int pannedGroupOf(int n, float* L, float* R, const PannedChannel* channels, int frames,
                  float slotGain, float* low, float* high)
{
    switch (n) {
    case 1: return pannedGroup<1, Add, FloatShares>(L, R, channels, frames, slotGain, low, high);
    case 2: return pannedGroup<2, Add, FloatShares>(L, R, channels, frames, slotGain, low, high);
    case 3: return pannedGroup<3, Add, FloatShares>(L, R, channels, frames, slotGain, low, high);
    default: return pannedGroup<4, Add, FloatShares>(L, R, channels, frames, slotGain, low, high);
    }
}

// The peaks of up to four channels (the ones of one pass) from each
// source's smallest and largest sample; own[k] gets channel k's. Each
// result of a channel is its sample through a chain of products by
// constants, each rounded, and rounding never reverses the order of two
// values (in any rounding mode): so every result's magnitude is largest at
// one end of the samples' range, and the peaks over the block are the peaks
// of the two ends. The one exception, a product 0 × ∞ giving NaN, raises no
// peak in either form: a constant 0 makes every other result ±0, which
// raises nothing either; a constant ∞ meets a 0 only inside the range (the
// range holds 0), while the ends give ∞.
void pannedPeaks(const PannedChannel* channels, int n, const float* low, const float* high,
                 float slotGain, PeakPair& slotPeak, PeakPair* own)
{
#if defined(__SSE2__)
    // One channel a lane; a lane without one works on zeros and raises nothing.
    alignas(16) float volume[4] = {}, pan[4] = {}, lo[4] = {}, hi[4] = {};
    for (int k = 0; k < n; ++k) {
        volume[k] = channels[k].volume;
        pan[k] = channels[k].pan;
        lo[k] = low[k];
        hi[k] = high[k];
    }
    const __m128 vol = _mm_load_ps(volume);
    const __m128 right = _mm_load_ps(pan);
    const __m128 gain = _mm_set1_ps(slotGain);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d shareLow = _mm_sub_pd(one, _mm_cvtps_pd(right));
    const __m128d shareHigh = _mm_sub_pd(one, _mm_cvtps_pd(_mm_movehl_ps(right, right)));
    __m128 ownL = _mm_setzero_ps(), ownR = _mm_setzero_ps();
    __m128 peakL = _mm_setzero_ps(), peakR = _mm_setzero_ps();
    for (const float* end : {lo, hi}) {
        const __m128 x = _mm_mul_ps(vol, _mm_load_ps(end));
        const __m128 left = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(x), shareLow)),
                                          _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), shareHigh)));
        const __m128 r = _mm_mul_ps(x, right);
        ownL = raise4(ownL, left);
        ownR = raise4(ownR, r);
        peakL = raise4(peakL, _mm_mul_ps(left, gain));
        peakR = raise4(peakR, _mm_mul_ps(r, gain));
    }
    alignas(16) float ownLeft[4], ownRight[4];
    _mm_store_ps(ownLeft, ownL);
    _mm_store_ps(ownRight, ownR);
    if (own != nullptr) {
        for (int k = 0; k < n; ++k)
            own[k] = PeakPair{ownLeft[k], ownRight[k]};
    }
    slotPeak.left = std::max(slotPeak.left, largest(peakL));
    slotPeak.right = std::max(slotPeak.right, largest(peakR));
#else
    for (int k = 0; k < n; ++k) {
        const double leftShare = 1.0 - static_cast<double>(channels[k].pan);
        PeakPair channelPeak;
        for (const float s : {low[k], high[k]}) {
            const float x = channels[k].volume * s;
            const float left = leftOf(x, leftShare);
            const float right = x * channels[k].pan;
            channelPeak.left = raise(channelPeak.left, left);
            channelPeak.right = raise(channelPeak.right, right);
            slotPeak.left = raise(slotPeak.left, left * slotGain);
            slotPeak.right = raise(slotPeak.right, right * slotGain);
        }
        if (own != nullptr)
            own[k] = channelPeak;
    }
#endif
}

template <bool Add>
int stereoLoop(float* __restrict L, float* __restrict R, const float* __restrict sourceL,
               const float* __restrict sourceR, int frames, float slotGain, PeakPair& slotPeak)
{
    float peakLeft = slotPeak.left, peakRight = slotPeak.right;
    int replaced = 0;
    int i = 0;
#if defined(__SSE2__)
    {
        const __m128 gain = _mm_set1_ps(slotGain);
        __m128 pl = _mm_setzero_ps(), pr = _mm_setzero_ps();
        __m128i bad = _mm_setzero_si128();
        for (; i + 4 <= frames; i += 4) {
            const __m128 cL = _mm_mul_ps(gain, finiteOr0(_mm_loadu_ps(sourceL + i), bad));
            const __m128 cR = _mm_mul_ps(gain, finiteOr0(_mm_loadu_ps(sourceR + i), bad));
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
        replaced = laneSum(bad);
    }
#endif
    for (; i < frames; ++i) {
        const float cL = slotGain * finiteOr0(sourceL[i], replaced);
        const float cR = slotGain * finiteOr0(sourceR[i], replaced);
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
    return replaced;
}

}

int mixPannedChannels(float* L, float* R, const PannedChannel* channels, int count, int frames,
                      float slotGain, bool add, PeakPair& slotPeak, PeakPair* own)
{
    int replaced = 0;
    // Four at a time: each pass adds its channels after the ones before,
    // so the order of the sums holds across passes too.
    constexpr int kGroup = 4;
    for (int first = 0; first < count; first += kGroup) {
        const int n = std::min(kGroup, count - first);
        const PannedChannel* group = channels + first;
        bool floatShares = true;
        for (int k = 0; k < n; ++k)
            floatShares = floatShares && shareIsFloat(group[k].pan);
        float low[kGroup], high[kGroup];
        const bool addHere = add || first > 0;
        if (addHere && floatShares)
            replaced += pannedGroupOf<true, true>(n, L, R, group, frames, slotGain, low, high);
        else if (addHere)
            replaced += pannedGroupOf<true, false>(n, L, R, group, frames, slotGain, low, high);
        else if (floatShares)
            replaced += pannedGroupOf<false, true>(n, L, R, group, frames, slotGain, low, high);
        else
            replaced += pannedGroupOf<false, false>(n, L, R, group, frames, slotGain, low, high);
        pannedPeaks(group, n, low, high, slotGain, slotPeak, own != nullptr ? own + first : nullptr);
    }
    return replaced;
}

PeakPair mixPannedChannel(float* L, float* R, const float* source, int frames,
                          float volume, float pan, float slotGain, bool add, PeakPair& slotPeak)
{
    const PannedChannel channel{source, volume, pan};
    PeakPair own;
    mixPannedChannels(L, R, &channel, 1, frames, slotGain, add, slotPeak, &own);
    return own;
}

int mixStereoSource(float* L, float* R, const float* sourceL, const float* sourceR,
                    int frames, float slotGain, bool add, PeakPair& slotPeak)
{
    if (add)
        return stereoLoop<true>(L, R, sourceL, sourceR, frames, slotGain, slotPeak);
    return stereoLoop<false>(L, R, sourceL, sourceR, frames, slotGain, slotPeak);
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
