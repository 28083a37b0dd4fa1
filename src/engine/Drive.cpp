#include "engine/Drive.h"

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

float plainValue(int32_t type, int32_t index, const float* values) {
    return toPlain(paramDescriptor(type, index), values[index]);
}

// ---- distortion ---------------------------------------------------------------------

// Antiderivative of tanh: log(cosh(u)) written so that it cannot overflow.
inline double logCosh(double u) {
    const double m = std::fabs(u);
    return m + std::log1p(std::exp(-2.0 * m)) - 0.6931471805599453;
}

// sin(u) for |u| <= 8, rounded from a double evaluation: u less the nearest multiple of pi,
// then a Taylor polynomial on [-pi/2, pi/2] (error below 1e-15). Branch-free, so that the
// shaping loop vectorises.
inline float sineFold(float u) {
    const double x = static_cast<double>(u);
    const int ki = static_cast<int>(x * 0.3183098861837907 + (x >= 0.0 ? 0.5 : -0.5));
    const double k = static_cast<double>(ki);
    const double r = (x - k * 3.141592653589793) - k * 1.2246467991473532e-16;
    const double r2 = r * r;
    const double p =
        r + r * r2 *
                (-1.6666666666666666e-1 +
                 r2 * (8.3333333333333333e-3 +
                       r2 * (-1.9841269841269841e-4 +
                             r2 * (2.7557319223985891e-6 +
                                   r2 * (-2.5052108385441719e-8 +
                                         r2 * (1.6059043836821615e-10 +
                                               r2 * (-7.6471637318198165e-13 +
                                                     r2 * (2.8114572543455208e-15 +
                                                           r2 * -8.2206352466243297e-18))))))));
    return static_cast<float>((ki & 1) ? -p : p);
}

// Limits for values known to be finite.
inline float clampFinite(float x, float lo, float hi) {
    x = x < lo ? lo : x;
    return x > hi ? hi : x;
}

template <int Mode>
inline float curve(float d) {
    if constexpr (Mode == 1) {
        return clampFinite(0.5f * d, -1.0f, 1.0f);
    } else if constexpr (Mode == 2) {
        // Folding back from a side that is already inside changes nothing, so all six rounds
        // can run unconditionally.
        float u = 0.35f * d;
        for (int k = 0; k < 6; ++k) {
            u = u > 1.0f ? 2.0f - u : u;
            u = u < -1.0f ? -2.0f - u : u;
        }
        return clampFinite(u, -1.0f, 1.0f);
    } else if constexpr (Mode == 3) {
        const float u = clampFinite(0.25f * d, -1.0f, 1.0f);
        return 1.5f * u - 0.5f * u * u * u;
    } else if constexpr (Mode == 4) {
        const float u = 0.4f * d;
        return (std::fabs(u + 0.15f) - std::fabs(u - 0.05f)) * 0.6f;
    } else {
        return sineFold(clampFinite(0.5f * d, -8.0f, 8.0f));
    }
}

// d[0] is the previous driven input, d[1..frames] this pass's; y[n] shapes the step from
// d[n] to d[n + 1]. Driven inputs are always finite (clamped before drive), so the limits
// need no NaN case.
template <int Mode>
void shapePass(const float* d, float* y, int frames) {
    for (int n = 0; n < frames; ++n) y[n] = 0.5f * (curve<Mode>(0.5f * (d[n] + d[n + 1])) + curve<Mode>(d[n + 1]));
}

// The smooth curve: the average of tanh between the two driven inputs, from its
// antiderivative, in double precision. F of each input is evaluated once and reused as the
// next frame's F of the previous input.
void shapeSmooth(const float* d, float* y, int frames) {
    double fb = logCosh(0.3 * static_cast<double>(d[0]));
    for (int n = 0; n < frames; ++n) {
        const double a = 0.3 * static_cast<double>(d[n + 1]);
        const double b = 0.3 * static_cast<double>(d[n]);
        const double fa = logCosh(a);
        if (std::fabs(a - b) > 0.00001)
            y[n] = static_cast<float>((fa - fb) / (a - b));
        else
            y[n] = static_cast<float>(std::tanh((a + b) / 2.0));
        fb = fa;
    }
}

constexpr int kDrivePass = 256;

void processDistortion(DriveState& s, float* left, float* right, int frames) {
    DistortionState& st = s.distortion;
    float* io[2] = {left, right};
    for (int start = 0; start < frames; start += kDrivePass) {
        const int m = std::min(kDrivePass, frames - start);
        float drive[kDrivePass];
        float mix[kDrivePass];
        for (int n = 0; n < m; ++n) {
            drive[n] = st.drive.current;
            mix[n] = st.mix.current;
            st.drive.tick();
            st.mix.tick();
        }
        float shaped[2][kDrivePass];
        for (int c = 0; c < 2; ++c) {
            const float* x = io[c] + start;
            float d[kDrivePass + 1];
            d[0] = st.previousDriven[c];
            for (int n = 0; n < m; ++n) d[n + 1] = clamp4(x[n]) * drive[n];
            st.previousDriven[c] = d[m];
            float* y = shaped[c];
            switch (st.mode) {
            case 0:
                shapeSmooth(d, y, m);
                break;
            case 1:
                shapePass<1>(d, y, m);
                break;
            case 2:
                shapePass<2>(d, y, m);
                break;
            case 3:
                shapePass<3>(d, y, m);
                break;
            case 4:
                shapePass<4>(d, y, m);
                break;
            default:
                shapePass<5>(d, y, m);
                break;
            }
        }
        // The DC blockers and tone filters are recursive; both channels run side by side.
        for (int n = 0; n < m; ++n) {
            for (int c = 0; c < 2; ++c) {
                const float x = io[c][start + n];
                const float z = st.tone[c].tick(st.dc[c].tick(shaped[c][n]));
                io[c][start + n] = z * mix[n] + (1.0f - mix[n]) * x;
            }
        }
    }
    for (int c = 0; c < 2; ++c) {
        flushTiny(st.dc[c].x1);
        flushTiny(st.dc[c].y1);
        flushTiny(st.tone[c].state);
    }
}

// ---- bitcrush -----------------------------------------------------------------------

void processBitcrush(DriveState& s, float* left, float* right, int frames) {
    BitcrushState& st = s.bitcrush;
    const float sampleRate = static_cast<float>(s.sampleRate);
    const float maxRate = static_cast<float>(0.5 * s.sampleRate);
    for (int n = 0; n < frames; ++n) {
        const float bits = limitTo(st.bits.current, 2.0f, 16.0f);
        float rate = st.rate.current;
        if (!std::isfinite(rate) || rate < 200.0f)
            rate = 200.0f;
        else if (rate > maxRate)
            rate = maxRate;
        const float mix = st.mix.current;
        const float jitter = st.jitter.current;
        st.holdPhase += rate / sampleRate;
        if (st.holdPhase >= 1.0f) {
            st.holdPhase -= std::trunc(st.holdPhase);
            const float q = std::exp2(bits - 1.0f);
            float l = left[n];
            float r = right[n];
            if (jitter > 0.0f) {
                l += xorshiftSigned(xorshiftNext(st.random)) * jitter * 0.05f;
                r += xorshiftSigned(xorshiftNext(st.random)) * jitter * 0.05f;
            }
            st.held[0] = std::floor(q * limitTo(l, -1.0f, 1.0f)) / q;
            st.held[1] = std::floor(q * limitTo(r, -1.0f, 1.0f)) / q;
        }
        left[n] = (1.0f - mix) * left[n] + mix * st.held[0];
        right[n] = (1.0f - mix) * right[n] + mix * st.held[1];
        st.bits.tick();
        st.rate.tick();
        st.mix.tick();
        st.jitter.tick();
    }
}

// ---- skew ---------------------------------------------------------------------------

void processSkew(DriveState& s, float* left, float* right, int frames) {
    SkewState& st = s.skew;
    float* io[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        const float a = st.amount.current;
        const float m = st.mix.current;
        if (st.mode.current > 0.5f) {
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
        st.amount.tick();
        st.mix.tick();
        st.mode.tick();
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
    for (int c = 0; c < 2; ++c) k.tone[c].setCutoff(700.0f, sr);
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
