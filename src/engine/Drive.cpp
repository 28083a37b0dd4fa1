#include "engine/Drive.h"

#include "model/Catalogue.h"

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

inline float curve(int32_t mode, float d) {
    switch (mode) {
    case 1:
        return limitTo(0.5f * d, -1.0f, 1.0f);
    case 2: {
        float u = 0.35f * d;
        for (int k = 0; k < 6; ++k) {
            if (u > 1.0f)
                u = 2.0f - u;
            else if (u >= -1.0f)
                break;
            if (u < -1.0f) u = -2.0f - u;
        }
        return limitTo(u, -1.0f, 1.0f);
    }
    case 3: {
        const float u = limitTo(0.25f * d, -1.0f, 1.0f);
        return 1.5f * u - 0.5f * u * u * u;
    }
    case 4: {
        const float u = 0.4f * d;
        return (std::fabs(u + 0.15f) - std::fabs(u - 0.05f)) * 0.6f;
    }
    default:
        return std::sin(limitTo(0.5f * d, -8.0f, 8.0f));
    }
}

void processDistortion(DriveState& s, float* left, float* right, int frames) {
    DistortionState& st = s.distortion;
    float* io[2] = {left, right};
    const int32_t mode = st.mode;
    // F of the previous driven input, carried from frame to frame so that each frame
    // evaluates the antiderivative once per channel.
    double previousF[2] = {logCosh(0.3 * static_cast<double>(st.previousDriven[0])),
                           logCosh(0.3 * static_cast<double>(st.previousDriven[1]))};
    for (int n = 0; n < frames; ++n) {
        const float drive = st.drive.current;
        const float mix = st.mix.current;
        for (int c = 0; c < 2; ++c) {
            const float x = io[c][n];
            const float d = clamp4(x) * drive;
            const float p = st.previousDriven[c];
            st.previousDriven[c] = d;
            float y;
            if (mode == 0) {
                const double a = 0.3 * static_cast<double>(d);
                const double b = 0.3 * static_cast<double>(p);
                const double fa = logCosh(a);
                if (std::fabs(a - b) > 0.00001)
                    y = static_cast<float>((fa - previousF[c]) / (a - b));
                else
                    y = static_cast<float>(std::tanh((a + b) / 2.0));
                previousF[c] = fa;
            } else {
                y = 0.5f * (curve(mode, 0.5f * (p + d)) + curve(mode, d));
            }
            y = st.dc[c].tick(y);
            const float z = st.tone[c].tick(y);
            io[c][n] = z * mix + (1.0f - mix) * x;
        }
        st.drive.tick();
        st.mix.tick();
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
