#pragma once
// What the vectorised module loops share: the AVX2 clones chosen when the library loads, and
// Catmull-Rom reads of a whole run of delay taps.

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace tovik {

// Functions marked TOVIK_WIDE are also built for AVX2 and chosen when the library loads. Each
// lane does the same arithmetic either way (no fused multiply-add), so the results do not depend
// on the machine.
#if defined(__x86_64__) && (!defined(__clang__) || __clang_major__ >= 14)
#define TOVIK_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define TOVIK_WIDE
#endif

// Frames handled per run by the delay-line loops.
inline constexpr int kTapChunk = 64;

// Read positions of a run: integer index into the line and the fraction beyond it.
struct TapRun {
    alignas(32) int index[kTapChunk];
    alignas(32) float t[kTapChunk];
};

// The Catmull-Rom reads of a run, in DelayLine::read's order of operations.
// Always inlined, so that each AVX2 clone gets its own wide copy.
// consecutive = false skips the check below, for readers whose taps are never consecutive.
__attribute__((always_inline)) inline void readTapRun(const float* s, int size, const TapRun& taps, int n,
                                                      float* out, bool consecutive = true) {
    // A run whose taps sit on consecutive samples away from the line's ends (a held or slowly
    // moving delay) reads its neighbours straight from the line: the same values in the same
    // arithmetic, without gathering them first.
    const int first = taps.index[0];
    if (consecutive && first >= 1 && first + n + 2 <= size) {
        int apart = 0;
        for (int j = 0; j < n; ++j)
            apart |= taps.index[j] ^ (first + j);
        if (apart == 0) {
            const float* q = s + first;
            for (int j = 0; j < n; ++j) {
                const float t = taps.t[j];
                const float a = q[j - 1], b = q[j], c = q[j + 1], d = q[j + 2];
                out[j] = b + 0.5f * t *
                                 ((c - a) +
                                  t * ((2.0f * a - 5.0f * b + 4.0f * c - d) + t * (3.0f * (b - c) + d - a)));
            }
            return;
        }
    }
    alignas(32) float x0[kTapChunk], x1[kTapChunk], x2[kTapChunk], x3[kTapChunk];
    const unsigned inner = static_cast<unsigned>(size - 4);
    int j = 0;
#if defined(__SSE2__)
    // Four taps away from the line's ends at a time: each tap's four neighbours in one load,
    // then turned around so that each register holds one neighbour of all four taps.
    for (; j + 4 <= n; j += 4) {
        const int* i = taps.index + j;
        if ((static_cast<unsigned>(i[0] - 1) > inner) | (static_cast<unsigned>(i[1] - 1) > inner) |
            (static_cast<unsigned>(i[2] - 1) > inner) | (static_cast<unsigned>(i[3] - 1) > inner))
            break;
        __m128 a = _mm_loadu_ps(s + i[0] - 1);
        __m128 b = _mm_loadu_ps(s + i[1] - 1);
        __m128 c = _mm_loadu_ps(s + i[2] - 1);
        __m128 d = _mm_loadu_ps(s + i[3] - 1);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(x0 + j, a);
        _mm_store_ps(x1 + j, b);
        _mm_store_ps(x2 + j, c);
        _mm_store_ps(x3 + j, d);
    }
#endif
    for (; j < n; ++j) {
        const int i = taps.index[j];
        if (static_cast<unsigned>(i - 1) <= inner) { // all four neighbours without wrapping
            const float* q = s + i;
            x0[j] = q[-1];
            x1[j] = q[0];
            x2[j] = q[1];
            x3[j] = q[2];
        } else {
            const int i2 = i + 1 == size ? 0 : i + 1;
            x0[j] = s[i == 0 ? size - 1 : i - 1];
            x1[j] = s[i];
            x2[j] = s[i2];
            x3[j] = s[i2 + 1 == size ? 0 : i2 + 1];
        }
    }
    for (int j = 0; j < n; ++j) {
        const float t = taps.t[j];
        out[j] = x1[j] + 0.5f * t *
                             ((x2[j] - x0[j]) + t * ((2.0f * x0[j] - 5.0f * x1[j] + 4.0f * x2[j] - x3[j]) +
                                                     t * (3.0f * (x1[j] - x2[j]) + x3[j] - x0[j])));
    }
}

} // namespace tovik
