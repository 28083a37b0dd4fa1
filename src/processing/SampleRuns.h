#pragma once
// Whole-block loops between the host's buffers and the work buffers: reading the input the
// forgiving way, mixing the dry input back in and writing the output. They run several samples
// at a time (eight where the processor has AVX2, else four); each lane does what the one-sample
// tail does, so the results depend neither on the machine nor on where a block starts or how
// long it is (a subnormal input may read as zero in one and not the other, as flush-to-zero
// decides).

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define TOVIK_SAMPLE_RUNS_X86 1
#include <immintrin.h>
#endif

namespace tovik::runs {

constexpr float kInputLimit = 32.0f;

// Anything not finite reads 0 (v - v is 0 exactly for every finite v, NaN otherwise); the rest
// is limited to +-32. The wide loops limit a double after its conversion to float, which turns
// a huge one into an infinity of the same sign that the limit then catches.
inline float tame(float v) {
    const float finite = v - v == 0.0f ? v : 0.0f;
    const float high = finite < kInputLimit ? finite : kInputLimit;
    return high > -kInputLimit ? high : -kInputLimit;
}
inline float tame(double v) {
    const double finite = v - v == 0.0 ? v : 0.0;
    const double high = finite < kInputLimit ? finite : kInputLimit;
    return static_cast<float>(high > -kInputLimit ? high : -kInputLimit);
}
inline float finiteOrZero(float v) {
    return v - v == 0.0f ? v : 0.0f;
}
// The sign does not make a sample audible.
inline uint32_t magnitudeBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits << 1;
}

#if defined(TOVIK_SAMPLE_RUNS_X86)
// Four lanes: every x86-64 processor has them.
namespace sse {
using F = __m128;
using Bits = __m128i;
constexpr int32_t width = 4;
inline F set(float v) {
    return _mm_set1_ps(v);
}
inline F zero() {
    return _mm_setzero_ps();
}
inline F finite(F v) {
    return _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps()));
}
inline F limit(F v) {
    return _mm_max_ps(_mm_min_ps(v, set(kInputLimit)), set(-kInputLimit));
}
inline F tame(F v) {
    return limit(finite(v));
}
inline F load(const float* s) {
    return _mm_loadu_ps(s);
}
inline F loadTamed(const float* s) {
    return tame(_mm_loadu_ps(s));
}
inline F loadTamed(const double* s) {
    __m128d a = _mm_loadu_pd(s);
    __m128d b = _mm_loadu_pd(s + 2);
    a = _mm_and_pd(a, _mm_cmpeq_pd(_mm_sub_pd(a, a), _mm_setzero_pd()));
    b = _mm_and_pd(b, _mm_cmpeq_pd(_mm_sub_pd(b, b), _mm_setzero_pd()));
    return limit(_mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
}
inline void store(float* d, F v) {
    _mm_storeu_ps(d, v);
}
inline void store(double* d, F v) {
    _mm_storeu_pd(d, _mm_cvtps_pd(v));
    _mm_storeu_pd(d + 2, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
}
inline F add(F a, F b) {
    return _mm_add_ps(a, b);
}
inline F sub(F a, F b) {
    return _mm_sub_ps(a, b);
}
inline F mul(F a, F b) {
    return _mm_mul_ps(a, b);
}
inline Bits noBits() {
    return _mm_setzero_si128();
}
inline Bits orMagnitude(Bits acc, F v) {
    return _mm_or_si128(acc, _mm_slli_epi32(_mm_castps_si128(v), 1));
}
inline uint32_t any(Bits acc) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(acc, _mm_setzero_si128())) == 0xFFFF ? 0u : 1u;
}
#include "processing/SampleRunLoops.inc"
} // namespace sse

// Eight lanes, compiled for AVX2 whatever the rest of the build targets; used only where the
// processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
using F = __m256;
using Bits = __m256i;
constexpr int32_t width = 8;
inline F set(float v) {
    return _mm256_set1_ps(v);
}
inline F zero() {
    return _mm256_setzero_ps();
}
inline F finite(F v) {
    return _mm256_and_ps(v, _mm256_cmp_ps(_mm256_sub_ps(v, v), _mm256_setzero_ps(), _CMP_EQ_OQ));
}
inline F limit(F v) {
    return _mm256_max_ps(_mm256_min_ps(v, set(kInputLimit)), set(-kInputLimit));
}
inline F tame(F v) {
    return limit(finite(v));
}
inline F load(const float* s) {
    return _mm256_loadu_ps(s);
}
inline F loadTamed(const float* s) {
    return tame(_mm256_loadu_ps(s));
}
inline F loadTamed(const double* s) {
    __m256d a = _mm256_loadu_pd(s);
    __m256d b = _mm256_loadu_pd(s + 4);
    a = _mm256_and_pd(a, _mm256_cmp_pd(_mm256_sub_pd(a, a), _mm256_setzero_pd(), _CMP_EQ_OQ));
    b = _mm256_and_pd(b, _mm256_cmp_pd(_mm256_sub_pd(b, b), _mm256_setzero_pd(), _CMP_EQ_OQ));
    return limit(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(a)), _mm256_cvtpd_ps(b), 1));
}
inline void store(float* d, F v) {
    _mm256_storeu_ps(d, v);
}
inline void store(double* d, F v) {
    _mm256_storeu_pd(d, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
    _mm256_storeu_pd(d + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
}
inline F add(F a, F b) {
    return _mm256_add_ps(a, b);
}
inline F sub(F a, F b) {
    return _mm256_sub_ps(a, b);
}
inline F mul(F a, F b) {
    return _mm256_mul_ps(a, b);
}
inline Bits noBits() {
    return _mm256_setzero_si256();
}
inline Bits orMagnitude(Bits acc, F v) {
    return _mm256_or_si256(acc, _mm256_slli_epi32(_mm256_castps_si256(v), 1));
}
inline uint32_t any(Bits acc) {
    return _mm256_testz_si256(acc, acc) ? 0u : 1u;
}
#include "processing/SampleRunLoops.inc"
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Decided once when the library loads.
inline const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// dst = the tamed host samples, also into copy unless that is null; a missing source reads
// silence.
template <typename Sample> void readInput(const Sample* src, float* dst, float* copy, int32_t n) {
    if (src == nullptr) {
        std::memset(dst, 0, static_cast<size_t>(n) * sizeof(float));
        if (copy != nullptr) std::memset(copy, 0, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    int32_t i = 0;
#if defined(TOVIK_SAMPLE_RUNS_X86)
    if (hasAvx2)
        avx2::readInputRun(src, dst, copy, n, i);
    else
        sse::readInputRun(src, dst, copy, n, i);
#endif
    for (; i < n; ++i) {
        dst[i] = tame(src[i]);
        if (copy != nullptr) copy[i] = dst[i];
    }
}

// dst = (chain - dry) * wet + dry; a result that is not finite becomes 0. dst may be chain
// itself. Returns nonzero when any written sample is not zero.
template <typename Out>
uint32_t mixWrite(Out* dst, const float* chain, const float* dry, float wet, int32_t n) {
    int32_t i = 0;
    uint32_t heard = 0;
#if defined(TOVIK_SAMPLE_RUNS_X86)
    heard = hasAvx2 ? avx2::mixWriteRun(dst, chain, dry, wet, n, i)
                    : sse::mixWriteRun(dst, chain, dry, wet, n, i);
#endif
    for (; i < n; ++i) {
        const float v = finiteOrZero((chain[i] - dry[i]) * wet + dry[i]);
        dst[i] = static_cast<Out>(v);
        heard |= magnitudeBits(v);
    }
    return heard;
}

// Writes one output channel from one side (right == nullptr) or from the average of both
// sides; returns nonzero when any written sample is not zero.
template <typename Sample>
uint32_t writeOutput(Sample* dst, const float* left, const float* right, int32_t n) {
    int32_t i = 0;
    uint32_t heard = 0;
#if defined(TOVIK_SAMPLE_RUNS_X86)
    heard = hasAvx2 ? avx2::writeRun(dst, left, right, n, i) : sse::writeRun(dst, left, right, n, i);
#endif
    for (; i < n; ++i) {
        const float v = right == nullptr ? left[i] : (left[i] + right[i]) * 0.5f;
        dst[i] = static_cast<Sample>(v);
        heard |= magnitudeBits(v);
    }
    return heard;
}

// dst = the tamed host samples, in the host's sample size; src must not be null. Returns
// nonzero when any written sample is not zero.
template <typename Sample> uint32_t copyTamed(Sample* dst, const Sample* src, int32_t n) {
    int32_t i = 0;
    uint32_t heard = 0;
#if defined(TOVIK_SAMPLE_RUNS_X86)
    heard = hasAvx2 ? avx2::copyTamedRun(dst, src, n, i) : sse::copyTamedRun(dst, src, n, i);
#endif
    for (; i < n; ++i) {
        const float v = tame(src[i]);
        dst[i] = static_cast<Sample>(v);
        heard |= magnitudeBits(v);
    }
    return heard;
}

// readInput of both sides at once, with a copy of each; neither source may be null.
template <typename Sample>
void readStereo(const Sample* srcL, const Sample* srcR, float* l, float* r, float* copyL, float* copyR,
                int32_t n) {
    int32_t i = 0;
#if defined(TOVIK_SAMPLE_RUNS_X86)
    if (hasAvx2)
        avx2::readStereoRun(srcL, srcR, l, r, copyL, copyR, n, i);
    else
        sse::readStereoRun(srcL, srcR, l, r, copyL, copyR, n, i);
#endif
    for (; i < n; ++i) {
        l[i] = copyL[i] = tame(srcL[i]);
        r[i] = copyR[i] = tame(srcR[i]);
    }
}

// mixWrite of both sides at once: bit 0 of the result says the left output was heard, bit 1
// the right.
template <typename Out>
uint32_t mixWriteStereo(Out* dstL, Out* dstR, const float* l, const float* r, const float* dryL,
                        const float* dryR, float wet, int32_t n) {
    int32_t i = 0;
    uint32_t heard = 0;
#if defined(TOVIK_SAMPLE_RUNS_X86)
    heard = hasAvx2 ? avx2::mixWriteStereoRun(dstL, dstR, l, r, dryL, dryR, wet, n, i)
                    : sse::mixWriteStereoRun(dstL, dstR, l, r, dryL, dryR, wet, n, i);
#endif
    for (; i < n; ++i) {
        const float vl = finiteOrZero((l[i] - dryL[i]) * wet + dryL[i]);
        const float vr = finiteOrZero((r[i] - dryR[i]) * wet + dryR[i]);
        dstL[i] = static_cast<Out>(vl);
        dstR[i] = static_cast<Out>(vr);
        heard |= (magnitudeBits(vl) != 0 ? 1u : 0u) | (magnitudeBits(vr) != 0 ? 2u : 0u);
    }
    return heard;
}

} // namespace tovik::runs
