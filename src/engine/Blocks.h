#pragma once
// Building blocks shared by the effect modules. All state is plain data; memory is
// only allocated by DelayLine::allocate, which runs while processing is set up.

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovik {

inline constexpr float kTwoPi = 6.28318530717958647692f;

// Guard on every delay-line write and every module output: NaN -> 0, limit +-4.
// Written as selects so that it compiles to min/max without branches.
inline float clamp4(float x) {
    x = x > 4.0f ? 4.0f : x;
    x = x < -4.0f ? -4.0f : x;
    return x == x ? x : 0.0f;
}

// Left and right side by side in one SIMD register (lanes 0 and 1; 2 and 3 are unused), so
// that each step of a per-channel computation runs once for both. Lane arithmetic is the
// same IEEE single precision as the scalar code.
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes lanes(float left, float right) {
    return Lanes{left, right, 0.0f, 0.0f};
}
inline Lanes splat(float x) {
    return Lanes{x, x, x, x};
}

inline Lanes clamp4(Lanes x) {
#if defined(__SSE2__)
    // min(4, x) and max(-4, x) keep a NaN in x (they return the second operand when unordered),
    // then the ordered mask turns it into 0: exactly the scalar clamp4, in four instructions.
    const __m128 v = x;
    const __m128 limited = _mm_max_ps(_mm_set1_ps(-4.0f), _mm_min_ps(_mm_set1_ps(4.0f), v));
    return _mm_and_ps(limited, _mm_cmpord_ps(v, v));
#else
    const Lanes hi = splat(4.0f);
    const Lanes lo = splat(-4.0f);
    x = x > hi ? hi : x;
    x = x < lo ? lo : x;
    return x == x ? x : splat(0.0f);
#endif
}

// clamp4 over a buffer.
inline void clamp4Block(float* x, int frames) {
    int n = 0;
#if defined(__SSE2__)
    for (; n + 4 <= frames; n += 4) {
        const __m128 v = _mm_loadu_ps(x + n);
        const __m128 limited = _mm_max_ps(_mm_set1_ps(-4.0f), _mm_min_ps(_mm_set1_ps(4.0f), v));
        _mm_storeu_ps(x + n, _mm_and_ps(limited, _mm_cmpord_ps(v, v)));
    }
#endif
    for (; n < frames; ++n)
        x[n] = clamp4(x[n]);
}

// Limits x to [lo, hi]; NaN gives lo.
inline float limitTo(float x, float lo, float hi) {
    if (!(x >= lo)) return lo;
    return x > hi ? hi : x;
}

// Truncation toward zero that stays defined for every float: NaN gives 0 and values beyond
// the int range saturate.
inline int truncToInt(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return 2147483647;
    if (x <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(x);
}

inline uint32_t xorshiftNext(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
// Uniform in [0, 1) from the low 24 bits of the state.
inline float xorshiftUnit(uint32_t s) {
    return static_cast<float>(s & 0xFFFFFFu) * (1.0f / 16777216.0f);
}
// Signed in [-1, 1): the state read as a signed integer.
inline float xorshiftSigned(uint32_t s) {
    return static_cast<float>(static_cast<int32_t>(s)) * (1.0f / 2147483648.0f);
}

// phase += inc frame by frame, in single precision, for at most n frames or until the phase
// reaches limit (a power of two, at most 1; phase below it and inc positive); returns the frames
// taken, the last one being the frame that reached the limit, if any. Every sum whose result
// stays within one binade rounds inc to the same multiple of that binade's unit (barring an exact
// tie), so a stretch of such frames is one multiplication: the result is that of the frame loop,
// bit for bit, in a few steps per binade instead of one step per frame.
inline int advancePhase(float& phase, float inc, int n, float limit) {
    float p = phase;
    int k = 0;
    while (k < n) {
        p += inc;
        ++k;
        if (!(p < limit)) break;
        if (!(p > 0x1p-100f)) continue;
        int e;
        std::frexp(p, &e); // p in [2^(e-1), 2^e), at most the limit: the unit is 2^(e-24)
        const double unit = std::ldexp(1.0, e - 24);
        const double scaled = static_cast<double>(inc) / unit;
        const double units = std::nearbyint(scaled);
        if (!(units >= 1.0) || scaled - std::floor(scaled) == 0.5) continue;
        const double at = static_cast<double>(p) / unit;
        const double room = std::floor((16777215.0 - at) / units);
        const int steps = room < static_cast<double>(n - k) ? static_cast<int>(room) : n - k;
        p = static_cast<float>((at + steps * units) * unit);
        k += steps;
    }
    phase = p;
    return k;
}

struct Smoother {
    float coefficient = 1.0f;
    float current = 0.0f;
    float target = 0.0f;

    void init(double sampleRate, double timeMs, float value) {
        if (sampleRate <= 0.0 || !(timeMs > 0.0)) {
            coefficient = 1.0f;
        } else {
            const double c = 6.283185307179586 / (timeMs * 0.001 * sampleRate);
            coefficient = (!std::isfinite(c) || c < 0.0) ? 0.0f : (c > 1.0 ? 1.0f : static_cast<float>(c));
        }
        current = value;
        target = value;
    }
    void set(float value, bool immediate) {
        target = value;
        if (immediate) current = value;
    }
    void tick() { current += (target - current) * coefficient; }
    // Once current equals target, tick leaves it unchanged: loops can then hold the value.
    bool settled() const { return current == target; }
    // True when the next tick would not move current: it then stays put until a new target, so a
    // block may take the value as a constant without changing a single bit.
    __attribute__((always_inline)) bool steady() const {
        return current + (target - current) * coefficient == current;
    }
    // The value each of the next n frames uses, ticking after every use; true when all n values
    // are the same. Always inlined so that wide (AVX2) callers keep a wide copy.
    __attribute__((always_inline)) bool fillRun(float* out, int n) {
        if (steady()) {
            const float v = current;
            for (int i = 0; i < n; ++i)
                out[i] = v;
            return true;
        }
        for (int i = 0; i < n; ++i) {
            out[i] = current;
            tick();
        }
        return false;
    }
};

struct OnePole {
    float cutoff = 1000.0f;
    float coefficient = 1.0f;
    float state = 0.0f;

    void setCutoff(float hz, double sampleRate) {
        cutoff = hz;
        if (sampleRate <= 0.0) {
            coefficient = 1.0f;
            return;
        }
        const float sr = static_cast<float>(sampleRate);
        float f = hz;
        if (!std::isfinite(f) || f < 1.0f)
            f = 1.0f;
        else if (f > static_cast<float>(0.49 * sampleRate))
            f = static_cast<float>(0.49 * sampleRate);
        coefficient = 1.0f - std::exp(-kTwoPi * f / sr);
    }
    float tick(float x) {
        state += (x - state) * coefficient;
        return state;
    }
};

struct DcBlocker {
    float pole = 0.995f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    void setSampleRate(double sampleRate) {
        const float sr = static_cast<float>(sampleRate > 0.0 ? sampleRate : 44100.0);
        float r = 1.0f - 62.831856f / sr;
        if (!std::isfinite(r) || r < 0.9f) r = 0.9f;
        if (r > 0.99999f) r = 0.99999f;
        pole = r;
    }
    float tick(float x) {
        const float y = x - x1 + pole * y1;
        x1 = x;
        y1 = y;
        return y;
    }
    void clear() { x1 = y1 = 0.0f; }
};

struct DelayLine {
    std::vector<float> samples;
    int size = 0;
    int writePos = 0;

    // Setup only: allocates max(8, 8 + trunc(sr * seconds)) zeroed frames.
    void allocate(double sampleRate, double seconds) {
        const long long n = 8 + static_cast<long long>(sampleRate * seconds);
        size = static_cast<int>(n < 8 ? 8 : n);
        samples.assign(static_cast<size_t>(size), 0.0f);
        writePos = 0;
    }
    void clear() {
        for (float& s : samples)
            s = 0.0f;
        writePos = 0;
    }
    void write(float x) { writeUnguarded(clamp4(x)); }
    // For callers that store their input as it is and guard what they read back instead.
    void writeUnguarded(float x) {
        samples[static_cast<size_t>(writePos)] = x;
        if (++writePos >= size) writePos = 0;
    }
    // Four-point Catmull-Rom read `d` frames back; distance 1 is the previous write.
    float read(float d) const {
        if (size < 3) return 0.0f;
        return interpolate(samples.data(), locate(size, writePos, d));
    }

    // The read split in two, for loops that keep the line's fields in locals and for two lines
    // read at one distance (size 3 or more).
    struct Tap {
        int i0, i1, i2, i3;
        float t;
    };
    static Tap locate(int size, int writePos, float d) {
        if (!(d >= 1.0f)) d = 1.0f;
        if (d > static_cast<float>(size - 2)) d = static_cast<float>(size - 2);
        float pos = static_cast<float>(writePos) - d;
        if (pos < 0.0f) pos += static_cast<float>(size);
        if (pos >= static_cast<float>(size)) pos -= static_cast<float>(size);
        int i = static_cast<int>(pos);
        if (i < 0) i = 0;
        if (i >= size) i -= size;
        // Neighbours wrap by comparison: an integer modulo here would dominate the cost.
        const int i2 = (i + 1 == size) ? 0 : i + 1;
        return {i == 0 ? size - 1 : i - 1, i, i2, i2 + 1 == size ? 0 : i2 + 1, pos - static_cast<float>(i)};
    }
    // locate() for a distance already limited to [1, size - 2], with the size and the write
    // position also given as floats: the same tap, without the clamps that cannot apply.
    static Tap locateLimited(int size, float sizeF, float writePosF, float d) {
        float pos = writePosF - d;
        pos = pos < 0.0f ? pos + sizeF : pos;
        pos = pos >= sizeF ? pos - sizeF : pos;
        const int i = static_cast<int>(pos);
        const int i2 = (i + 1 == size) ? 0 : i + 1;
        return {i == 0 ? size - 1 : i - 1, i, i2, i2 + 1 == size ? 0 : i2 + 1, pos - static_cast<float>(i)};
    }

    // Both channels of a stereo pair of lines at one tap each.
    static Lanes interpolate(const float* left, const Tap& l, const float* right, const Tap& r) {
        const Lanes x0 = lanes(left[l.i0], right[r.i0]);
        const Lanes x1 = lanes(left[l.i1], right[r.i1]);
        const Lanes x2 = lanes(left[l.i2], right[r.i2]);
        const Lanes x3 = lanes(left[l.i3], right[r.i3]);
        const Lanes t = lanes(l.t, r.t);
        const Lanes half = splat(0.5f);
        return x1 + half * t *
                        ((x2 - x0) + t * ((splat(2.0f) * x0 - splat(5.0f) * x1 + splat(4.0f) * x2 - x3) +
                                          t * (splat(3.0f) * (x1 - x2) + x3 - x0)));
    }
    static float interpolate(const float* s, const Tap& p) {
        const float x0 = s[p.i0];
        const float x1 = s[p.i1];
        const float x2 = s[p.i2];
        const float x3 = s[p.i3];
        const float t = p.t;
        return x1 + 0.5f * t *
                        ((x2 - x0) +
                         t * ((2.0f * x0 - 5.0f * x1 + 4.0f * x2 - x3) + t * (3.0f * (x1 - x2) + x3 - x0)));
    }
};

} // namespace tovik
