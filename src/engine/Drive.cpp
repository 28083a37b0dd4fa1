#include "engine/Drive.h"
#include "engine/Wide.h"

#include "model/Catalogue.h"

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

// Recursive filter states below this are cleared at the end of a block, so that a decaying
// tail reaches exact zero instead of lingering as subnormals when the caller has not set
// flush-to-zero.
constexpr float kTiny = 1e-30f;

inline void flushTiny(float& x) {
    if (std::fabs(x) < kTiny) x = 0.0f;
}

// ---- distortion ---------------------------------------------------------------------

// A block runs in passes: the control values of every frame of the pass go into small arrays,
// the driven inputs of both channels are stored interleaved (left, right, left, ...), the curve
// runs over that array in vector loops, and the recursive filters run both channels side by side
// with their states in registers (after the curve, or inside its last loop). No control value
// depends on the audio, so this gives the same result as working frame by frame.
constexpr int kDrivePass = 256;

#define TOVIK_INLINE inline __attribute__((always_inline))

// The 32-byte vector helpers below are always inlined into their callers, which all live in
// this file, so the note that their calling convention differs with AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float F8 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t J8 __attribute__((vector_size(32)));
typedef int32_t J4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));
typedef int64_t I4 __attribute__((vector_size(32)));

TOVIK_INLINE F8 load8(const float* p) {
    F8 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
TOVIK_INLINE void store8(float* p, F8 v) {
    __builtin_memcpy(p, &v, sizeof v);
}
TOVIK_INLINE F8 splat8(float x) {
    return F8{x, x, x, x, x, x, x, x};
}
TOVIK_INLINE D4 splat4(double x) {
    return D4{x, x, x, x};
}
TOVIK_INLINE D4 load4d(const double* p) {
    D4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
TOVIK_INLINE void store4d(double* p, D4 v) {
    __builtin_memcpy(p, &v, sizeof v);
}
TOVIK_INLINE D4 widen(const float* p) {
    F4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, D4);
}
TOVIK_INLINE F8 join(F4 lo, F4 hi) {
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
TOVIK_INLINE F4 lowHalf(F8 v) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
TOVIK_INLINE F4 highHalf(F8 v) {
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

TOVIK_INLINE F8 fabs8(F8 x) {
    return (F8)((J8)x & 0x7FFFFFFF);
}
TOVIK_INLINE D4 fabs4(D4 x) {
    return (D4)((I4)x & 0x7FFFFFFFFFFFFFFFll);
}

// Limits for values known to be finite.
template <class V> TOVIK_INLINE V clampFinite(V x, float lo, float hi) {
    const V low = lo - V{}; // lo in every lane
    const V high = hi - V{};
    x = x < low ? low : x;
    return x > high ? high : x;
}

constexpr double kShifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

// sin(u) for |u| <= 8, rounded from a double evaluation: u less the nearest multiple of pi,
// then the Taylor polynomial to degree 19 on [-pi/2, pi/2] (error below 1e-15), evaluated in
// pairs of terms so that its chain of dependent steps stays short, and its sign flipped for odd
// multiples.
TOVIK_INLINE F4 sine(F4 u) {
    const D4 x = __builtin_convertvector(u, D4);
    const D4 t = x * 0.3183098861837907 + kShifter;
    const D4 k = t - kShifter;
    const D4 r = (x - k * 3.141592653589793) - k * 1.2246467991473532e-16;
    const D4 r2 = r * r;
    const D4 r4 = r2 * r2;
    const D4 r8 = r4 * r4;
    const D4 c01 = -1.6666666666666666e-1 + r2 * 8.3333333333333333e-3;
    const D4 c23 = -1.9841269841269841e-4 + r2 * 2.7557319223985891e-6;
    const D4 c45 = -2.5052108385441719e-8 + r2 * 1.6059043836821615e-10;
    const D4 c67 = -7.6471637318198165e-13 + r2 * 2.8114572543455208e-15;
    const D4 c8 = splat4(-8.2206352466243297e-18);
    const D4 series = (c01 + r4 * c23) + r8 * ((c45 + r4 * c67) + r8 * c8);
    const D4 p = r + r * r2 * series;
    return __builtin_convertvector((D4)((I4)p ^ ((I4)t << 63)), F4); // t's last bit: the multiple's parity
}

template <int Mode> TOVIK_INLINE F8 curve(F8 d) {
    if constexpr (Mode == 1) {
        return clampFinite(0.5f * d, -1.0f, 1.0f);
    } else if constexpr (Mode == 2) {
        // Folding back from a side that is already inside changes nothing, so all six rounds
        // can run unconditionally.
        F8 u = 0.35f * d;
        for (int k = 0; k < 6; ++k) {
            u = u > splat8(1.0f) ? 2.0f - u : u;
            u = u < splat8(-1.0f) ? -2.0f - u : u;
        }
        return clampFinite(u, -1.0f, 1.0f);
    } else if constexpr (Mode == 3) {
        const F8 u = clampFinite(0.25f * d, -1.0f, 1.0f);
        return 1.5f * u - 0.5f * u * u * u;
    } else if constexpr (Mode == 4) {
        const F8 u = 0.4f * d;
        return (fabs8(u + 0.15f) - fabs8(u - 0.05f)) * 0.6f;
    } else {
        const F8 u = clampFinite(0.5f * d, -8.0f, 8.0f);
        return join(sine(lowHalf(u)), sine(highHalf(u)));
    }
}

// d holds the two previous driven inputs, then this pass's, interleaved; y[k] shapes the step
// from d[k] to d[k + 2]. count is a multiple of 8 and d is padded to count + 2 values.
// Driven inputs are always finite (clamped before drive), so the limits need no NaN case.
template <int Mode> TOVIK_INLINE void shapeCurve(const float* d, float* y, int count) {
    for (int k = 0; k < count; k += 8) {
        const F8 previous = load8(d + k);
        const F8 current = load8(d + k + 2);
        store8(y + k, 0.5f * (curve<Mode>(0.5f * (previous + current)) + curve<Mode>(current)));
    }
}

TOVIK_WIDE void shapeHardClip(const float* d, float* y, int count) {
    shapeCurve<1>(d, y, count);
}
TOVIK_WIDE void shapeCubic(const float* d, float* y, int count) {
    shapeCurve<3>(d, y, count);
}
TOVIK_WIDE void shapeOffset(const float* d, float* y, int count) {
    shapeCurve<4>(d, y, count);
}

inline Lanes loadPair(const float* p) {
#if defined(__SSE2__)
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
#else
    return lanes(p[0], p[1]);
#endif
}
inline void storePair(float* p, Lanes v) {
#if defined(__SSE2__)
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
#else
    p[0] = v[0];
    p[1] = v[1];
#endif
}

// DC blocker, then tone filter, for both channels at once. Lanes 2 and 3 mirror lanes 0 and 1.
struct ChannelFilters {
    Lanes dcIn;
    Lanes dcOut;
    Lanes tone;
    Lanes pole;
    Lanes coefficient;
};

TOVIK_INLINE void filterStep(ChannelFilters& f, Lanes x, float* out) {
    f.dcOut = x - f.dcIn + f.pole * f.dcOut;
    f.dcIn = x;
    f.tone += (f.dcOut - f.tone) * f.coefficient;
    storePair(out, f.tone);
}

TOVIK_INLINE void sineInPlace(float* u) {
    F4 v;
    __builtin_memcpy(&v, u, sizeof v);
    v = sine(v);
    __builtin_memcpy(u, &v, sizeof v);
}

// The fold and the sine fold, whose curves are long chains of dependent steps, in passes: first the
// two arguments of every value, laid out per frame as (left midpoint, right midpoint, left,
// right); then the curves, the averages and the filters in plain loops, where the processor can
// overlap the curves of several frames (and, for the sine, the filters' chain). Same arithmetic
// as shapeCurve.
template <int Mode>
TOVIK_INLINE void curveInPasses(const float* d, float* z, int frames, ChannelFilters& filters) {
    alignas(32) float u[4 * kDrivePass + 16];
    for (int n = 0; n < frames + 2; n += 2) { // two frames beyond the pass for the pipelined sine
        F4 previous, current;
        __builtin_memcpy(&previous, d + 2 * n, sizeof previous);
        __builtin_memcpy(&current, d + 2 * n + 2, sizeof current);
        F4 mid = 0.5f * (previous + current);
        if constexpr (Mode == 5) {
            // The sine's arguments, limited here so that the next loop holds only the sines.
            mid = clampFinite(0.5f * mid, -8.0f, 8.0f);
            current = clampFinite(0.5f * current, -8.0f, 8.0f);
        }
        const F4 first = __builtin_shufflevector(mid, current, 0, 1, 4, 5);
        const F4 second = __builtin_shufflevector(mid, current, 2, 3, 6, 7);
        __builtin_memcpy(u + 4 * n, &first, sizeof first);
        __builtin_memcpy(u + 4 * n + 4, &second, sizeof second);
    }
    ChannelFilters f = filters;
    if constexpr (Mode == 5) {
        // Software-pipelined: the sines run two frames ahead of the filters, so that the two
        // chains of a round are independent and overlap.
        sineInPlace(u);
        sineInPlace(u + 4);
        for (int n = 0; n < frames; ++n) {
            sineInPlace(u + 4 * n + 8);
            F4 v;
            __builtin_memcpy(&v, u + 4 * n, sizeof v);
            filterStep(f, 0.5f * (v + __builtin_shufflevector(v, v, 2, 3, 0, 1)), z + 2 * n);
        }
    } else {
        // The fold runs faster with its curves in a loop of their own, ahead of the filters.
        for (int n = 0; n < frames; n += 2)
            store8(u + 4 * n, curve<Mode>(load8(u + 4 * n)));
        for (int n = 0; n < frames; ++n) {
            F4 v;
            __builtin_memcpy(&v, u + 4 * n, sizeof v);
            filterStep(f, 0.5f * (v + __builtin_shufflevector(v, v, 2, 3, 0, 1)), z + 2 * n);
        }
    }
    filters = f;
}

TOVIK_WIDE void foldAndFilter(const float* d, float* z, int frames, ChannelFilters& f) {
    curveInPasses<2>(d, z, frames, f);
}
TOVIK_WIDE void sineFoldAndFilter(const float* d, float* z, int frames, ChannelFilters& f) {
    curveInPasses<5>(d, z, frames, f);
}

// exp(x) = scale * (1 + q) and expm1(x) = scale * q + (scale - 1) for -150 <= x <= 0, with
// scale = 2^k the nearest power and q = expm1(x - k ln 2) from its Taylor polynomial
// (|x - k ln 2| <= 0.35, truncation below 5e-18), evaluated in pairs of terms so that its chain
// of dependent steps stays short.
TOVIK_INLINE void expParts(D4 x, D4& scale, D4& q) {
    const D4 t = x * 1.4426950408889634 + kShifter;
    const D4 k = t - kShifter;
    // ln 2 in two parts; k times the first is exact.
    const D4 r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    const D4 r2 = r * r;
    const D4 r4 = r2 * r2;
    const D4 r8 = r4 * r4;
    const D4 p01 = 1.0 + r * (1.0 / 2);
    const D4 p23 = 1.0 / 6 + r * (1.0 / 24);
    const D4 p45 = 1.0 / 120 + r * (1.0 / 720);
    const D4 p67 = 1.0 / 5040 + r * (1.0 / 40320);
    const D4 p89 = 1.0 / 362880 + r * (1.0 / 3628800);
    const D4 p1011 = 1.0 / 39916800 + r * (1.0 / 479001600);
    const D4 p12 = splat4(1.0 / 6227020800.0);
    q = r * (((p01 + r2 * p23) + r4 * (p45 + r2 * p67)) + r8 * ((p89 + r2 * p1011) + r4 * p12));
    scale = (D4)((((I4)t - (I4)splat4(kShifter)) + 1023) << 52);
}

// The antiderivative of tanh, log(cosh(u)), is written as |u| + log1p(exp(-2|u|)) - ln 2 so that
// it cannot overflow; computed four at a time for |u| <= 150, in two steps so that each loop has a
// short chain of dependent steps and the processor can overlap several rounds.
TOVIK_INLINE D4 expOfMinusTwiceAbs(D4 u) {
    D4 scale, q;
    expParts(-2.0 * fabs4(u), scale, q);
    return scale * (1.0 + q);
}

// log1p(e) for 0 < e <= 1 is 2 atanh(s) with s = e / (2 + e), or ln 2 + 2 atanh(s) with
// s = (e - 1) / (e + 3) above sqrt(2) - 1, so that |s| <= 0.172 and nine terms of the series
// leave an error below 1e-17.
TOVIK_INLINE D4 logCoshFromExp(D4 u, D4 e) {
    const I4 upper = e > 0.41421356237309503;
    const D4 s = (upper ? e - 1.0 : e) / (upper ? e + 3.0 : e + 2.0);
    const D4 z = s * s;
    const D4 z2 = z * z;
    const D4 z4 = z2 * z2;
    const D4 s01 = 1.0 / 3 + z * (1.0 / 5);
    const D4 s23 = 1.0 / 7 + z * (1.0 / 9);
    const D4 s45 = 1.0 / 11 + z * (1.0 / 13);
    const D4 s67 = 1.0 / 15 + z * (1.0 / 17);
    const D4 s8 = splat4(1.0 / 19);
    const D4 twoS = 2.0 * s;
    const D4 series = twoS + twoS * z * (((s01 + z2 * s23) + z4 * (s45 + z2 * s67)) + (z4 * z4) * s8);
    const D4 log1pE = upper ? series + 0.6931471805599453 : series;
    return fabs4(u) + log1pE - 0.6931471805599453;
}

// tanh(c) for |c| <= 150 from expm1(-2|c|), accurate to a few units in the last place.
TOVIK_INLINE D4 tanh4(D4 c) {
    const D4 m = fabs4(c);
    D4 scale, q;
    expParts(-2.0 * m, scale, q);
    const D4 em = scale * q + (scale - 1.0);
    const D4 t = -em / (2.0 + em);
    return (D4)((I4)t | ((I4)c & (int64_t)0x8000000000000000ull));
}

// The smooth curve: the average of tanh between the two driven inputs, from its
// antiderivative, in double precision, then the filters. Where the inputs are too close for the
// division, tanh of their midpoint. F of each driven input is computed once and used for both of
// its frames. d is padded to 2 * frames + 16 values.
TOVIK_WIDE void smoothAndFilter(const float* d, float* z, int frames, ChannelFilters& filters) {
    const int count = (2 * frames + 7) & ~7;
    ChannelFilters f = filters;
    // A constant pass (silence, or a held value) takes the plain curve everywhere. The padding
    // beyond the pass compares with zeros: a constant pass counts only when silent.
    J8 changes = {};
    for (int k = 0; k < count; k += 8)
        changes |= load8(d + k) != load8(d + k + 2);
    if (!(changes[0] | changes[1] | changes[2] | changes[3] | changes[4] | changes[5] | changes[6] |
          changes[7])) {
        const Lanes v = lanes(static_cast<float>(std::tanh(0.3 * static_cast<double>(d[0]))),
                              static_cast<float>(std::tanh(0.3 * static_cast<double>(d[1]))));
        const Lanes y = __builtin_shufflevector(v, v, 0, 1, 0, 1);
        for (int n = 0; n < frames; ++n)
            filterStep(f, y, z + 2 * n);
        filters = f;
        return;
    }
    alignas(32) double a[2 * kDrivePass + 16]; // 0.3 d
    alignas(32) double e[2 * kDrivePass + 16];
    alignas(32) double g[2 * kDrivePass + 16]; // F(0.3 d)
    for (int k = 0; k < 2 * frames + 16; k += 4)
        store4d(a + k, 0.3 * widen(d + k));
    // Software-pipelined: each round computes the exponentials four values ahead of the
    // logarithms and those eight values ahead of the frames being filtered, so that the three
    // chains of one round are independent and overlap.
    for (int k = 0; k < 12; k += 4)
        store4d(e + k, expOfMinusTwiceAbs(load4d(a + k)));
    for (int k = 0; k < 8; k += 4)
        store4d(g + k, logCoshFromExp(load4d(a + k), load4d(e + k)));
    for (int n = 0; n < frames; n += 2) {
        const int k = 2 * n;
        store4d(e + k + 12, expOfMinusTwiceAbs(load4d(a + k + 12)));
        store4d(g + k + 8, logCoshFromExp(load4d(a + k + 8), load4d(e + k + 8)));
        const D4 above = load4d(a + k + 2);
        const D4 below = load4d(a + k);
        const D4 step = above - below;
        D4 v = (load4d(g + k + 2) - load4d(g + k)) / step;
        const I4 apart = fabs4(step) > 0.00001;
        if (!(apart[0] & apart[1] & apart[2] & apart[3])) v = apart ? v : tanh4((above + below) / 2.0);
        const F4 y = __builtin_convertvector(v, F4);
        filterStep(f, __builtin_shufflevector(y, y, 0, 1, 0, 1), z + k);
        if (n + 1 == frames) break;
        filterStep(f, __builtin_shufflevector(y, y, 2, 3, 2, 3), z + k + 2);
    }
    filters = f;
}

// d[2 + 2n + c] = clamp4(input of channel c at frame n) * drive[n].
void driveInputs(const float* left, const float* right, const float* drive, float* d, int frames) {
    int n = 0;
#if defined(__SSE2__)
    for (; n + 4 <= frames; n += 4) {
        const __m128 g = _mm_loadu_ps(drive + n);
        const __m128 l = _mm_mul_ps(clamp4(Lanes(_mm_loadu_ps(left + n))), g);
        const __m128 r = _mm_mul_ps(clamp4(Lanes(_mm_loadu_ps(right + n))), g);
        _mm_storeu_ps(d + 2 + 2 * n, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(d + 6 + 2 * n, _mm_unpackhi_ps(l, r));
    }
#endif
    for (; n < frames; ++n) {
        d[2 + 2 * n] = clamp4(left[n]) * drive[n];
        d[3 + 2 * n] = clamp4(right[n]) * drive[n];
    }
}

// out = z * mix + (1 - mix) * x per channel, with z interleaved.
void mixOut(const float* z, const float* mix, float* left, float* right, int frames) {
    int n = 0;
#if defined(__SSE2__)
    for (; n + 4 <= frames; n += 4) {
        const __m128 z0 = _mm_loadu_ps(z + 2 * n);
        const __m128 z1 = _mm_loadu_ps(z + 2 * n + 4);
        const __m128 zl = _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 zr = _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 w = _mm_loadu_ps(mix + n);
        const __m128 dry = _mm_sub_ps(_mm_set1_ps(1.0f), w);
        _mm_storeu_ps(left + n, _mm_add_ps(_mm_mul_ps(zl, w), _mm_mul_ps(dry, _mm_loadu_ps(left + n))));
        _mm_storeu_ps(right + n, _mm_add_ps(_mm_mul_ps(zr, w), _mm_mul_ps(dry, _mm_loadu_ps(right + n))));
    }
#endif
    for (; n < frames; ++n) {
        left[n] = z[2 * n] * mix[n] + (1.0f - mix[n]) * left[n];
        right[n] = z[2 * n + 1] * mix[n] + (1.0f - mix[n]) * right[n];
    }
}

// The filters over the shaped values z (interleaved), in place.
void filterInPlace(float* z, int frames, ChannelFilters& filters) {
    ChannelFilters f = filters;
    for (int n = 0; n < frames; ++n)
        filterStep(f, loadPair(z + 2 * n), z + 2 * n);
    filters = f;
}

void processDistortion(DriveState& s, float* left, float* right, int frames) {
    DistortionState& st = s.distortion;
    alignas(32) float drive[kDrivePass];
    alignas(32) float mix[kDrivePass];
    alignas(32) float d[2 * kDrivePass + 16];
    alignas(32) float z[2 * kDrivePass + 8];
    auto both = [](float l, float r) { return Lanes{l, r, l, r}; };
    ChannelFilters filters = {both(st.dc[0].x1, st.dc[1].x1), both(st.dc[0].y1, st.dc[1].y1),
                              both(st.tone[0].state, st.tone[1].state), both(st.dc[0].pole, st.dc[1].pole),
                              both(st.tone[0].coefficient, st.tone[1].coefficient)};
    for (int start = 0; start < frames; start += kDrivePass) {
        const int m = std::min(kDrivePass, frames - start);
        st.drive.fillRun(drive, m);
        st.mix.fillRun(mix, m);
        d[0] = st.previousDriven[0];
        d[1] = st.previousDriven[1];
        driveInputs(left + start, right + start, drive, d, m);
        st.previousDriven[0] = d[2 * m];
        st.previousDriven[1] = d[2 * m + 1];
        // The vector loops run to a multiple of eight values; the padding is shaped and dropped.
        const int count = (2 * m + 7) & ~7;
        for (int k = 2 * m + 2; k < 2 * m + 16; ++k)
            d[k] = 0.0f;
        switch (st.mode) {
        case 0:
            smoothAndFilter(d, z, m, filters);
            break;
        case 1:
            shapeHardClip(d, z, count);
            filterInPlace(z, m, filters);
            break;
        case 2:
            foldAndFilter(d, z, m, filters);
            break;
        case 3:
            shapeCubic(d, z, count);
            filterInPlace(z, m, filters);
            break;
        case 4:
            shapeOffset(d, z, count);
            filterInPlace(z, m, filters);
            break;
        default:
            sineFoldAndFilter(d, z, m, filters);
            break;
        }
        mixOut(z, mix, left + start, right + start, m);
    }
    for (int c = 0; c < 2; ++c) {
        st.dc[c].x1 = filters.dcIn[c];
        st.dc[c].y1 = filters.dcOut[c];
        st.tone[c].state = filters.tone[c];
        flushTiny(st.dc[c].x1);
        flushTiny(st.dc[c].y1);
        flushTiny(st.tone[c].state);
    }
}

// ---- bitcrush -----------------------------------------------------------------------

// Frames per pass of the bitcrush and the skew: their control values go into arrays first.
constexpr int kLoFiPass = 256;

// Hold-phase advance per frame for a RATE value.
inline float holdStep(float rate, float maxRate, float sampleRate) {
    if (!std::isfinite(rate) || rate < 200.0f)
        rate = 200.0f;
    else if (rate > maxRate)
        rate = maxRate;
    return rate / sampleRate;
}

// xorshiftNext applied twice, as one table lookup per byte of the state: the step is linear over
// bits, so two steps of a state are the exclusive or of two steps of each of its bytes. The chain
// from one hold's noise to the next is then a lookup instead of six dependent shift-and-xors.
struct XorshiftJump {
    uint32_t byByte[4][256];
};
constexpr XorshiftJump makeXorshiftJump() {
    XorshiftJump j{};
    for (int b = 0; b < 4; ++b)
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t x = v << (8 * b);
            for (int k = 0; k < 2; ++k) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
            }
            j.byByte[b][v] = x;
        }
    return j;
}
constexpr XorshiftJump kXorshiftJump = makeXorshiftJump();

inline uint32_t xorshiftTwice(uint32_t s) {
    return kXorshiftJump.byByte[0][s & 0xFF] ^ kXorshiftJump.byByte[1][(s >> 8) & 0xFF] ^
           kXorshiftJump.byByte[2][(s >> 16) & 0xFF] ^ kXorshiftJump.byByte[3][s >> 24];
}

// The hold instants and held values run frame by frame (the phase and the noise are sequential),
// with the power of two worked out once per pass while BITS holds still; the mix runs over the
// pass afterwards in a loop that vectorises.
TOVIK_WIDE void processBitcrush(DriveState& s, float* left, float* right, int frames) {
    BitcrushState& st = s.bitcrush;
    const float sampleRate = static_cast<float>(s.sampleRate);
    const float maxRate = static_cast<float>(0.5 * s.sampleRate);
    alignas(16) float bits[kLoFiPass];
    alignas(16) float rate[kLoFiPass];
    alignas(16) float mix[kLoFiPass];
    alignas(16) float jitter[kLoFiPass];
    alignas(16) float heldLeft[kLoFiPass];
    alignas(16) float heldRight[kLoFiPass];
    float phase = st.holdPhase;
    float held0 = st.held[0];
    float held1 = st.held[1];
    uint32_t random = st.random;
    for (int start = 0; start < frames; start += kLoFiPass) {
        const int m = std::min(kLoFiPass, frames - start);
        float* l = left + start;
        float* r = right + start;
        const bool bitsHold = st.bits.fillRun(bits, m);
        const bool rateHolds = st.rate.fillRun(rate, m);
        st.mix.fillRun(mix, m);
        st.jitter.fillRun(jitter, m);
        const float heldQ = bitsHold ? std::exp2(limitTo(bits[0], 2.0f, 16.0f) - 1.0f) : 0.0f;
        const float heldStep = holdStep(rate[0], maxRate, sampleRate);
        for (int n = 0; n < m; ++n) {
            phase += rateHolds ? heldStep : holdStep(rate[n], maxRate, sampleRate);
            if (phase >= 1.0f) {
                // The step is at most a half (RATE is limited to half the sample rate), so the
                // phase is below 2 here and dropping the whole part is one subtraction.
                phase -= 1.0f;
                const float q = bitsHold ? heldQ : std::exp2(limitTo(bits[n], 2.0f, 16.0f) - 1.0f);
                float a = l[n];
                float b = r[n];
                if (jitter[n] > 0.0f) {
                    uint32_t first = random;
                    xorshiftNext(first);
                    random = xorshiftTwice(random);
                    a += xorshiftSigned(first) * jitter[n] * 0.05f;
                    b += xorshiftSigned(random) * jitter[n] * 0.05f;
                }
                held0 = std::floor(q * limitTo(a, -1.0f, 1.0f)) / q;
                held1 = std::floor(q * limitTo(b, -1.0f, 1.0f)) / q;
            }
            heldLeft[n] = held0;
            heldRight[n] = held1;
        }
        for (int n = 0; n < m; ++n) {
            l[n] = (1.0f - mix[n]) * l[n] + mix[n] * heldLeft[n];
            r[n] = (1.0f - mix[n]) * r[n] + mix[n] * heldRight[n];
        }
    }
    st.holdPhase = phase;
    st.held[0] = held0;
    st.held[1] = held1;
    st.random = random;
}

// ---- skew ---------------------------------------------------------------------------

// The frame-by-frame form, for passes in which MODE crosses 0.5.
void skewFrames(DriveState& s, const float* amount, const float* mix, const float* mode, float* left,
                float* right, int frames) {
    SkewState& st = s.skew;
    float* io[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        const float a = amount[n];
        const float m = mix[n];
        if (mode[n] > 0.5f) {
            const float b = 0.6f * a;
            const float v = b / (std::fabs(b) + 1.0f);
            for (int c = 0; c < 2; ++c) {
                const float x = io[c][n];
                const float xb = x + b;
                io[c][n] = (xb / (std::fabs(xb) + 1.0f) - v) * m + x * (1.0f - m);
            }
        } else {
            const float fc = a * 3800.0f + 120.0f;
            // Both channels always share one cutoff, so one coefficient serves both.
            if (fc != st.tone[0].cutoff || fc != st.tone[1].cutoff) {
                st.tone[0].setCutoff(fc, s.sampleRate);
                st.tone[1].cutoff = fc;
                st.tone[1].coefficient = st.tone[0].coefficient;
            }
            for (int c = 0; c < 2; ++c) {
                const float x = io[c][n];
                const float z = st.tone[c].tick(x);
                io[c][n] = ((x - z) * a * 1.6f + (1.0f - a) * z) * m + x * (1.0f - m);
            }
        }
    }
}

void processSkew(DriveState& s, float* left, float* right, int frames) {
    SkewState& st = s.skew;
    alignas(16) float amount[kLoFiPass];
    alignas(16) float mix[kLoFiPass];
    alignas(16) float mode[kLoFiPass];
    alignas(16) float coefficient[kLoFiPass];
    alignas(16) float lowLeft[kLoFiPass];
    alignas(16) float lowRight[kLoFiPass];
    for (int start = 0; start < frames; start += kLoFiPass) {
        const int m = std::min(kLoFiPass, frames - start);
        float* l = left + start;
        float* r = right + start;
        const bool amountHolds = st.amount.fillRun(amount, m);
        st.mix.fillRun(mix, m);
        st.mode.fillRun(mode, m);
        int biased = 0;
        for (int n = 0; n < m; ++n)
            biased += mode[n] > 0.5f;
        if (biased == m) {
            // Bias saturation: no state, every frame on its own.
            for (int n = 0; n < m; ++n) {
                const float b = 0.6f * amount[n];
                const float v = b / (std::fabs(b) + 1.0f);
                const float xl = l[n];
                const float xr = r[n];
                const float bl = xl + b;
                const float br = xr + b;
                l[n] = (bl / (std::fabs(bl) + 1.0f) - v) * mix[n] + xl * (1.0f - mix[n]);
                r[n] = (br / (std::fabs(br) + 1.0f) - v) * mix[n] + xr * (1.0f - mix[n]);
            }
        } else if (biased == 0) {
            // Tilt: the coefficient of every frame (recomputed only when the cutoff moves), the
            // low-pass of both channels side by side, then the blend.
            for (int n = 0; n < (amountHolds ? 1 : m); ++n) {
                const float fc = amount[n] * 3800.0f + 120.0f;
                if (fc != st.tone[0].cutoff || fc != st.tone[1].cutoff) {
                    st.tone[0].setCutoff(fc, s.sampleRate);
                    st.tone[1].cutoff = fc;
                    st.tone[1].coefficient = st.tone[0].coefficient;
                }
                coefficient[n] = st.tone[0].coefficient;
            }
            Lanes low = lanes(st.tone[0].state, st.tone[1].state);
            if (amountHolds) {
                const Lanes c = splat(coefficient[0]);
                for (int n = 0; n < m; ++n) {
                    low += (lanes(l[n], r[n]) - low) * c;
                    lowLeft[n] = low[0];
                    lowRight[n] = low[1];
                }
            } else {
                for (int n = 0; n < m; ++n) {
                    low += (lanes(l[n], r[n]) - low) * splat(coefficient[n]);
                    lowLeft[n] = low[0];
                    lowRight[n] = low[1];
                }
            }
            st.tone[0].state = low[0];
            st.tone[1].state = low[1];
            for (int n = 0; n < m; ++n) {
                const float a = amount[n];
                const float w = mix[n];
                const float xl = l[n];
                const float xr = r[n];
                l[n] = ((xl - lowLeft[n]) * a * 1.6f + (1.0f - a) * lowLeft[n]) * w + xl * (1.0f - w);
                r[n] = ((xr - lowRight[n]) * a * 1.6f + (1.0f - a) * lowRight[n]) * w + xr * (1.0f - w);
            }
        } else {
            skewFrames(s, amount, mix, mode, l, r, m);
        }
    }
    flushTiny(st.tone[0].state);
    flushTiny(st.tone[1].state);
}

} // namespace

void prepare(DriveState& s, double sampleRate) {
    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    s.sampleRate = sr;

    DistortionState& d = s.distortion;
    for (int c = 0; c < 2; ++c) {
        d.dc[c].setSampleRate(sr);
        d.tone[c].setCutoff(6000.0f, sr);
    }
    d.drive.init(sr, 25.0, 8.0f);
    d.mix.init(sr, 25.0, 1.0f);

    BitcrushState& b = s.bitcrush;
    b.bits.init(sr, 20.0, 8.0f);
    b.rate.init(sr, 20.0, 12000.0f);
    b.mix.init(sr, 20.0, 0.85f);
    b.jitter.init(sr, 20.0, 0.0f);

    SkewState& k = s.skew;
    for (int c = 0; c < 2; ++c)
        k.tone[c].setCutoff(700.0f, sr);
    k.amount.init(sr, 30.0, 0.5f);
    k.mix.init(sr, 30.0, 0.85f);
    k.mode.init(sr, 30.0, 1.0f);

    reset(s);
}

void reset(DriveState& s) {
    DistortionState& d = s.distortion;
    for (int c = 0; c < 2; ++c) {
        d.previousDriven[c] = 0.0f;
        d.dc[c].clear();
        d.tone[c].state = 0.0f;
        s.skew.tone[c].state = 0.0f;
        s.bitcrush.held[c] = 0.0f;
    }
    s.bitcrush.holdPhase = 0.0f;
}

void applyParameters(DriveState& s, int32_t type, const float* values, bool immediate) {
    if (values == nullptr) return;
    switch (type) {
    case kModuleDistortion: {
        DistortionState& d = s.distortion;
        d.drive.set(plainValue(type, 0, values), immediate);
        const float mode = std::trunc(plainValue(type, 1, values) + 0.5f);
        d.mode = static_cast<int32_t>(limitTo(mode, 0.0f, 5.0f));
        const float tone = plainValue(type, 2, values);
        for (int c = 0; c < 2; ++c)
            if (tone != d.tone[c].cutoff) d.tone[c].setCutoff(tone, s.sampleRate);
        d.mix.set(plainValue(type, 3, values), immediate);
        break;
    }
    case kModuleBitcrush: {
        BitcrushState& b = s.bitcrush;
        b.bits.set(plainValue(type, 0, values), immediate);
        b.rate.set(plainValue(type, 1, values), immediate);
        b.mix.set(plainValue(type, 2, values), immediate);
        b.jitter.set(plainValue(type, 3, values), immediate);
        break;
    }
    case kModuleSkew: {
        SkewState& k = s.skew;
        k.amount.set(plainValue(type, 0, values), immediate);
        k.mix.set(plainValue(type, 1, values), immediate);
        k.mode.set(plainValue(type, 2, values), immediate);
        break;
    }
    default:
        break;
    }
}

bool process(DriveState& s, int32_t type, float* left, float* right, int frames) {
    if (left == nullptr || right == nullptr || frames <= 0) return false;
    switch (type) {
    case kModuleDistortion:
        processDistortion(s, left, right, frames);
        return true;
    case kModuleBitcrush:
        processBitcrush(s, left, right, frames);
        return true;
    case kModuleSkew:
        processSkew(s, left, right, frames);
        return true;
    default:
        return false;
    }
}

} // namespace tovik
