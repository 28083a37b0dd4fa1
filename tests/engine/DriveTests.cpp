// Distortion curves, bitcrush hold and quantisation, skew tilt and bias, the block-wise processing
// against a frame-by-frame model, and the tails of all three reaching exact silence.

#include "engine/Drive.h"
#include "model/Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tovik {
namespace {

constexpr double kRate = 48000.0;

// The vector is taken by value, so padding it with zeros to eight entries lets callers list only
// the values they need. They are then applied with the flag set to true.
struct Prepared {
    DriveState s;
    Prepared(int32_t type, std::vector<float> v) {
        prepare(s, kRate);
        v.resize(8, 0.0f);
        applyParameters(s, type, v.data(), true);
    }
};

// Normalized value of a plain distortion MODE (range 0..5).
float modeValue(float mode) {
    // For example, mode 4 becomes 0.8.
    return mode / 5.0f;
}

// The shaped value of one frame, as it enters the DC blocker.
float shapedAfter(DriveState& s, float x) {
    // Both channels get the same input. x1 of the left DC blocker is read after the frame, as the
    // value the shaper handed it.
    float l = x, r = x;
    process(s, kModuleDistortion, &l, &r, 1);
    return s.distortion.dc[0].x1;
}

TEST(Distortion, SmoothModeFollowsTanhOnSlowInput) {
    // DRIVE 0.5 + 59.5 * 0.2 = 12.4
    Prepared p(kModuleDistortion, {0.2f, modeValue(0), 1.0f, 1.0f});
    // 0.5 + 59.5 × 0.2 = 12.4.
    const float drive = 0.5f + 59.5f * 0.2f;
    // This primes the previous driven value at -1, so the first ramp step is a single small step
    // like all the others.
    shapedAfter(p.s, -1.0f);
    for (int i = 1; i <= 4000; ++i) {
        const float x = -1.0f + 2.0f * static_cast<float>(i) / 4000.0f;
        const float y = shapedAfter(p.s, x);
        // The antiderivative average sits half a step behind the input.
        const float xm = x - 0.5f * 2.0f / 4000.0f;
        // The divided difference of log cosh averages tanh over the step. For a slow ramp this is
        // close to tanh at the step's midpoint xm.
        ASSERT_NEAR(y, std::tanh(0.3 * drive * xm), 2e-5) << x;
    }
}

TEST(Distortion, ConstantInputShapesToTheCurveValue) {
    struct Case {
        int mode;
        float drive01; // DRIVE = 0.5 + 59.5 * drive01
        float x;
        double expected; // S(d) with d = x * DRIVE
    };
    // Worked cases. In mode 2 at DRIVE 60, d = 6 and u = 2.1, which folds to 2 - 2.1 = -0.1. In
    // mode 4 at x = 0, (0.15 - 0.05) × 0.6 = 0.06. In mode 4 at DRIVE 60 and x = 1, u = 24 gives
    // (24.15 - 23.95) × 0.6 = 0.12. In mode 5, d = 2 gives sin(0.5 × 2) = sin 1.
    const Case cases[] = {
        {0, 0.0f, 1.0f, std::tanh(0.3 * 0.5)},
        {1, 0.0f, 4.0f, 1.0},   // 0.5 * 2 clipped
        {1, 0.0f, 1.0f, 0.25},  // below the clip
        {1, 1.0f, -4.0f, -1.0}, // clamp4 before drive keeps it finite
        {2, 1.0f, 0.1f, -0.1},  // 0.35 * 6 = 2.1 folds to -0.1
        {2, 0.0f, 4.0f, 0.7},   // 0.35 * 2, no fold
        {3, 0.0f, 1.0f, 1.5 * 0.125 - 0.5 * 0.125 * 0.125 * 0.125},
        {3, 1.0f, 1.0f, 1.0},  // saturated cubic
        {4, 0.0f, 0.0f, 0.06}, // silence maps off centre
        {4, 1.0f, 1.0f, 0.12},
        {4, 1.0f, -1.0f, -0.12},
        {5, 0.0f, 4.0f, std::sin(1.0)},
        {5, 1.0f, 4.0f, std::sin(8.0)}, // argument limited to 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " x " << c.x);
        Prepared p(kModuleDistortion, {c.drive01, modeValue(static_cast<float>(c.mode)), 1.0f, 1.0f});
        ASSERT_EQ(p.s.distortion.mode, c.mode);
        // The first call makes the previous driven value equal d. The second call's midpoint and
        // endpoint then coincide, so it returns the curve value itself.
        shapedAfter(p.s, c.x);
        EXPECT_NEAR(shapedAfter(p.s, c.x), c.expected, 1e-6);
    }
}

TEST(Distortion, OffsetCurveStaysWithinItsClipOnLoudInput) {
    Prepared p(kModuleDistortion, {1.0f, modeValue(4), 1.0f, 1.0f});
    for (int i = 0; i < 20000; ++i) {
        const float x =
            5.0f * std::sin(0.0031f * static_cast<float>(i)) * std::sin(0.17f * static_cast<float>(i));
        const float y = shapedAfter(p.s, x);
        // Allow the rounding of |u + 0.15| - |u - 0.05| at |u| up to 96.
        ASSERT_LE(y, 0.12f + 2e-5f);
        ASSERT_GE(y, -0.12f - 2e-5f);
    }
}

TEST(Distortion, ModeRoundsToTheNearestCurve) {
    const struct {
        float plain;
        int mode;
    } cases[] = {{0.49f, 0}, {0.51f, 1}, {2.5f, 3}, {4.6f, 5}, {5.0f, 5}, {0.0f, 0}};
    for (const auto& c : cases) {
        Prepared p(kModuleDistortion, {0.5f, modeValue(c.plain), 1.0f, 1.0f});
        EXPECT_EQ(p.s.distortion.mode, c.mode) << c.plain;
    }
    // A NaN mode falls back to curve 0.
    Prepared nan(kModuleDistortion, {0.5f, NAN, 1.0f, 1.0f});
    EXPECT_EQ(nan.s.distortion.mode, 0);
}

TEST(Distortion, ConstantInputDecaysAtTheOutput) {
    for (int mode = 0; mode <= 5; ++mode) {
        Prepared p(kModuleDistortion, {0.4f, modeValue(static_cast<float>(mode)), 1.0f, 1.0f});
        std::vector<float> l(512), r(512);
        // 200 blocks is about 2.1 s of constant input, long enough for the DC blocker to remove
        // it.
        for (int b = 0; b < 200; ++b) {
            std::fill(l.begin(), l.end(), 0.5f);
            std::fill(r.begin(), r.end(), -0.5f);
            process(p.s, kModuleDistortion, l.data(), r.data(), 512);
        }
        EXPECT_LT(std::fabs(l[511]), 1e-3f) << mode;
        EXPECT_LT(std::fabs(r[511]), 1e-3f) << mode;
    }
}

// Indices at which the held output changes, for a rising ramp input.
std::vector<int> holdInstants(DriveState& s, int frames) {
    // The input is a rising ramp, so each newly held sample differs from the one before. Any
    // repeated value therefore means the output is being held.
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        l[i] = r[i] = -0.9f + 1.8f * static_cast<float>(i) / static_cast<float>(frames);
    // Processing goes in chunks of at most 512 frames. The last chunk takes whatever remains.
    for (int p = 0; p < frames; p += 512)
        process(s, kModuleBitcrush, l.data() + p, r.data() + p, std::min(512, frames - p));
    std::vector<int> changes;
    for (int i = 1; i < frames; ++i)
        if (l[i] != l[i - 1]) changes.push_back(i);
    return changes;
}

TEST(Bitcrush, RateAtHalfTheSampleRateHoldsEverySecondFrame) {
    // Asking for 48 kHz is capped at half the sample rate. 24000 / 48000 adds 0.5 to the phase per
    // frame, so a new sample is taken every second frame.
    Prepared p(kModuleBitcrush, {1.0f, 1.0f, 1.0f, 0.0f}); // 16 bits, 48 kHz asked, mix 1
    const std::vector<int> changes = holdInstants(p.s, 4096);
    ASSERT_GT(changes.size(), 1000u);
    for (size_t k = 1; k < changes.size(); ++k)
        ASSERT_EQ(changes[k] - changes[k - 1], 2) << k;
}

TEST(Bitcrush, RateBelowTheFloorHoldsAt200Hz) {
    Prepared p(kModuleBitcrush, {1.0f, 0.0f, 1.0f, 0.0f});
    // Setting both current and target skips the glide. The rate then falls under 200 Hz and is
    // raised to it: 48000 / 200 = 240 frames. The ±1 slack allows for rounding of the phase.
    p.s.bitcrush.rate.current = p.s.bitcrush.rate.target = 50.0f;
    const std::vector<int> changes = holdInstants(p.s, 48000);
    ASSERT_GT(changes.size(), 150u);
    for (size_t k = 1; k < changes.size(); ++k) {
        ASSERT_GE(changes[k] - changes[k - 1], 239) << k;
        ASSERT_LE(changes[k] - changes[k - 1], 241) << k;
    }
}

TEST(Bitcrush, SixteenBitsQuantiseToStepsOf2PowMinus15WithFloor) {
    Prepared p(kModuleBitcrush, {1.0f, 1.0f, 1.0f, 0.0f});
    std::vector<float> l(4096), r(4096);
    for (int i = 0; i < 4096; ++i) {
        l[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
        // With q = 2^15, floor(32768 × -1e-7) = floor(-0.0033) = -1, so the output is -1/32768
        // rather than 0.
        r[i] = -1e-7f; // just below zero: floor takes it one step down
    }
    process(p.s, kModuleBitcrush, l.data(), r.data(), 512);
    // Checking starts at frame 2, because the first frames can still show the value held before
    // new samples are taken.
    for (int i = 2; i < 512; ++i) {
        const float steps = l[i] * 32768.0f;
        ASSERT_EQ(steps, std::floor(steps)) << i;
        ASSERT_EQ(r[i], -1.0f / 32768.0f) << i;
    }
}

TEST(Bitcrush, JitterNoiseContinuesAcrossResets) {
    // Jitter draws from the state's random generator. With jitter the output after reset differs,
    // so the generator is not rewound. With jitter 0 the output repeats exactly, so reset restores
    // everything else.
    auto render = [](DriveState& s) {
        std::vector<float> l(512, 0.25f), r(512, 0.25f);
        process(s, kModuleBitcrush, l.data(), r.data(), 512);
        return l;
    };
    Prepared noisy(kModuleBitcrush, {0.6f, 0.5f, 1.0f, 1.0f});
    const std::vector<float> first = render(noisy.s);
    reset(noisy.s);
    EXPECT_NE(render(noisy.s), first);

    Prepared clean(kModuleBitcrush, {0.6f, 0.5f, 1.0f, 0.0f});
    const std::vector<float> a = render(clean.s);
    reset(clean.s);
    EXPECT_EQ(render(clean.s), a);
}

// Gain of the skew's output for a sine of the given frequency, after settling.
double skewGain(float amount, float mode, double hz) {
    // Values are AMOUNT, mix 1 and mode. The RMS ratio is taken only over blocks 20 to 39, after
    // about 0.21 s of settling.
    Prepared p(kModuleSkew, {amount, 1.0f, mode});
    std::vector<float> l(512), r(512);
    double in = 0.0, out = 0.0;
    for (int b = 0; b < 40; ++b) {
        for (int i = 0; i < 512; ++i) {
            const double t = static_cast<double>(b * 512 + i) / kRate;
            l[i] = r[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * t));
        }
        const std::vector<float> x = l;
        process(p.s, kModuleSkew, l.data(), r.data(), 512);
        if (b < 20) continue;
        for (int i = 0; i < 512; ++i) {
            in += static_cast<double>(x[i]) * x[i];
            out += static_cast<double>(l[i]) * l[i];
        }
    }
    return std::sqrt(out / in);
}

// Magnitude of the one-pole lowpass y += (x - y) * c at hz, and of its complement x - y.
double onePoleGain(double cutoff, double hz, bool highpass) {
    // The lowpass response is c / (1 - a·e^{-jw}), whose denominator magnitude is the hypot below.
    // The complement x - y equals a(1 - e^{-jw}) over the same denominator, and |1 - e^{-jw}| = 2
    // sin(w/2).
    const double c = 1.0 - std::exp(-2.0 * M_PI * cutoff / kRate);
    const double w = 2.0 * M_PI * hz / kRate;
    const double a = 1.0 - c;
    const double den = std::hypot(1.0 - a * std::cos(w), a * std::sin(w));
    return highpass ? a * 2.0 * std::sin(w / 2.0) / den : c / den;
}

TEST(Skew, TiltMovesFromLowpassToBoostedHighpass) {
    const struct {
        float amount;
        double hz;
        double expected;
    } cases[] = {
        // AMOUNT 0: the input lowpassed at 120 Hz.
        {0.0f, 20.0, onePoleGain(120.0, 20.0, false)},
        {0.0f, 5000.0, onePoleGain(120.0, 5000.0, false)},
        // AMOUNT 1: 1.6 times the input highpassed at 3920 Hz.
        {1.0f, 50.0, 1.6 * onePoleGain(3920.0, 50.0, true)},
        {1.0f, 15000.0, 1.6 * onePoleGain(3920.0, 15000.0, true)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(skewGain(c.amount, 0.0f, c.hz), c.expected, 0.02 * c.expected + 1e-3) << c.hz;
}

TEST(Skew, BiasCurveAtAmountZeroIsSymmetricSoftSaturation) {
    // A mode value of 1 selects the bias curve. At AMOUNT 0 the bias b is 0, leaving x / (1 +
    // |x|).
    Prepared p(kModuleSkew, {0.0f, 1.0f, 1.0f});
    std::vector<float> l(201), r(201);
    for (int i = 0; i <= 200; ++i)
        l[i] = r[i] = -4.0f + 0.04f * static_cast<float>(i);
    const std::vector<float> x = l;
    process(p.s, kModuleSkew, l.data(), r.data(), 201);
    for (int i = 0; i <= 200; ++i)
        ASSERT_FLOAT_EQ(l[i], x[i] / (1.0f + std::fabs(x[i]))) << i;

    // With a bias the two halves differ, and silence stays silent.
    Prepared biased(kModuleSkew, {1.0f, 1.0f, 1.0f});
    // The term b / (|b| + 1) subtracted in the curve keeps an input of 0 at exactly 0 even with
    // the bias of 0.6.
    float a[3] = {0.5f, -0.5f, 0.0f}, b[3] = {0.5f, -0.5f, 0.0f};
    process(biased.s, kModuleSkew, a, b, 3);
    EXPECT_GT(std::fabs(a[0]), 0.0f);
    EXPECT_NE(std::fabs(a[0]), std::fabs(a[1]));
    EXPECT_EQ(a[2], 0.0f);
}

// ---- the block-wise, vectorised processing against a plain frame-by-frame model ----------

// Each module written out frame by frame, with the library's own math functions, on a copy of
// the state the module was prepared with.
void referenceDistortion(DriveState& s, float* left, float* right, int frames) {
    DistortionState& st = s.distortion;
    auto curve = [](int mode, float d) -> float {
        switch (mode) {
        case 1:
            return limitTo(0.5f * d, -1.0f, 1.0f);
        case 2: {
            float u = 0.35f * d;
            // Folding reflects u about ±1 at most six times. Values still outside after that are
            // clamped by limitTo.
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
            return static_cast<float>(std::sin(static_cast<double>(limitTo(0.5f * d, -8.0f, 8.0f))));
        }
    };
    auto logCosh = [](double u) {
        // This form of log cosh, |u| + log1p(e^{-2|u|}) - log 2, does not overflow for large u the
        // way cosh would.
        return std::fabs(u) + std::log1p(std::exp(-2.0 * std::fabs(u))) - std::log(2.0);
    };
    float* io[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        // Drive and mix are read once per frame, before their smoothers tick. Both channels
        // therefore use the same values.
        const float drive = st.drive.current;
        const float mix = st.mix.current;
        for (int c = 0; c < 2; ++c) {
            const float x = io[c][n];
            const float d = clamp4(x) * drive;
            const float p = st.previousDriven[c];
            st.previousDriven[c] = d;
            float y;
            if (st.mode == 0) {
                const double a = 0.3 * static_cast<double>(d);
                const double b = 0.3 * static_cast<double>(p);
                // Steps under 1e-5 would divide by a tiny difference. For those the average falls
                // back to tanh at the midpoint.
                y = std::fabs(a - b) > 0.00001 ? static_cast<float>((logCosh(a) - logCosh(b)) / (a - b))
                                               : static_cast<float>(std::tanh((a + b) / 2.0));
            } else {
                // The other curves average the curve value at the step's midpoint and at its end.
                y = 0.5f * (curve(st.mode, 0.5f * (p + d)) + curve(st.mode, d));
            }
            // The shaped value passes the DC blocker, then the tone filter. It is then mixed with
            // the unclamped dry input.
            const float z = st.tone[c].tick(st.dc[c].tick(y));
            io[c][n] = z * mix + (1.0f - mix) * x;
        }
        st.drive.tick();
        st.mix.tick();
    }
}

void referenceBitcrush(DriveState& s, float* left, float* right, int frames) {
    BitcrushState& st = s.bitcrush;
    const float sr = static_cast<float>(s.sampleRate);
    for (int n = 0; n < frames; ++n) {
        const float bits = limitTo(st.bits.current, 2.0f, 16.0f);
        float rate = st.rate.current;
        // A non-finite rate or one under 200 Hz becomes 200. Any other rate is capped at half the
        // sample rate.
        rate = (!std::isfinite(rate) || rate < 200.0f)
                   ? 200.0f
                   : std::min(static_cast<float>(0.5 * s.sampleRate), rate);
        st.holdPhase += rate / sr;
        if (st.holdPhase >= 1.0f) {
            // Only the fractional part of the phase is kept.
            st.holdPhase -= std::trunc(st.holdPhase);
            // For 16 bits, q = 2^15 = 32768 steps on each side of zero.
            const float q = std::exp2(bits - 1.0f);
            float l = left[n], r = right[n];
            if (st.jitter.current > 0.0f) {
                // Jitter adds up to ±0.05 × jitter of noise before quantising. Left and right draw
                // successive numbers from the same generator.
                l += xorshiftSigned(xorshiftNext(st.random)) * st.jitter.current * 0.05f;
                r += xorshiftSigned(xorshiftNext(st.random)) * st.jitter.current * 0.05f;
            }
            st.held[0] = std::floor(q * limitTo(l, -1.0f, 1.0f)) / q;
            st.held[1] = std::floor(q * limitTo(r, -1.0f, 1.0f)) / q;
        }
        const float mix = st.mix.current;
        left[n] = (1.0f - mix) * left[n] + mix * st.held[0];
        right[n] = (1.0f - mix) * right[n] + mix * st.held[1];
        st.bits.tick();
        st.rate.tick();
        st.mix.tick();
        st.jitter.tick();
    }
}

void referenceSkew(DriveState& s, float* left, float* right, int frames) {
    SkewState& st = s.skew;
    float* io[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        const float a = st.amount.current;
        const float m = st.mix.current;
        for (int c = 0; c < 2; ++c) {
            const float x = io[c][n];
            // Mode glides as a smoother, so the curve switches partway through a glide, in the
            // frame where mode crosses 0.5.
            if (st.mode.current > 0.5f) {
                const float b = 0.6f * a;
                io[c][n] =
                    ((x + b) / (std::fabs(x + b) + 1.0f) - b / (std::fabs(b) + 1.0f)) * m + x * (1.0f - m);
            } else {
                const float fc = a * 3800.0f + 120.0f;
                // The cutoff is recomputed only when the gliding amount changes it.
                if (fc != st.tone[c].cutoff) st.tone[c].setCutoff(fc, s.sampleRate);
                const float z = st.tone[c].tick(x);
                io[c][n] = ((x - z) * a * 1.6f + (1.0f - a) * z) * m + x * (1.0f - m);
            }
        }
        st.amount.tick();
        st.mix.tick();
        st.mode.tick();
    }
}

// Input with the stretches that take different paths: the test signal, louder, very quiet
// (steps below the smooth curve's division limit), a held value, silence, a slow ramp.
std::vector<float> varied(int channel, int frames) {
    std::vector<float> x(static_cast<size_t>(frames));
    // The seed differs per channel, so the noise in the two channels differs.
    uint32_t noise = 0x9E3779B9u + static_cast<uint32_t>(channel);
    for (int i = 0; i < frames; ++i) {
        const double t = i / kRate;
        const double tones =
            0.18 * std::sin(2 * M_PI * (110.0 + channel) * t) + 0.12 * std::sin(2 * M_PI * 440.0 * t) +
            0.06 * std::sin(2 * M_PI * 3000.0 * t + channel) + 0.08 * xorshiftSigned(xorshiftNext(noise));
        // The input is split into six equal parts. At 144000 frames each part is 24000 frames
        // long.
        const int part = i * 6 / frames;
        const double gain[] = {1.0, 6.0, 1e-4, 0.0, 0.0, 0.0};
        double v = gain[part] * tones;
        // Part 3 overrides its zero gain with a constant value, different for each channel. Part 4
        // stays silent.
        if (part == 3) v = 0.37 - 0.2 * channel;
        // Part 5 ramps from -0.5 to just under 0.5 every 4000 frames.
        if (part == 5) v = -0.5 + static_cast<double>(i % 4000) / 4000.0;
        x[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    return x;
}

TEST(DriveFamily, BlockProcessingMatchesFrameByFrameModel) {
    struct Case {
        int32_t type;
        std::vector<std::vector<float>> sets; // normalized values, switched (gliding) every 12 blocks
    };
    std::vector<Case> cases;
    for (int mode = 0; mode <= 5; ++mode) {
        const float m = modeValue(static_cast<float>(mode));
        cases.push_back(
            {kModuleDistortion, {{0.13f, m, 0.6f, 1.0f}, {1.0f, m, 1.0f, 0.7f}, {0.0f, m, 0.1f, 0.4f}}});
    }
    cases.push_back(
        {kModuleBitcrush, {{0.5f, 0.3f, 0.85f, 0.0f}, {0.9f, 1.0f, 1.0f, 0.6f}, {0.1f, 0.05f, 0.5f, 0.0f}}});
    cases.push_back(
        {kModuleSkew, {{0.5f, 0.85f, 1.0f}, {0.9f, 1.0f, 0.0f}, {0.1f, 0.6f, 0.0f}, {0.7f, 1.0f, 1.0f}}});
    const int frames = 48000 * 3;
    // The block sizes include 1 and odd sizes, so blocks end at many different offsets within the
    // processing.
    const int sizes[] = {512, 1, 300, 37, 256, 257, 64, 1000};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.sets[0][1]);
        Prepared p(c.type, c.sets[0]);
        // The model starts from a copy of the prepared state, so both sides begin identical.
        DriveState model = p.s;
        std::vector<float> l = varied(0, frames), r = varied(1, frames);
        std::vector<float> ml = l, mr = r;
        double worst = 0.0;
        for (int pos = 0, block = 0; pos < frames; ++block) {
            const int n = std::min(sizes[block % 8], frames - pos);
            // The parameter set changes every 12 blocks and wraps around the list. Each set is
            // applied with the flag false, so the values glide.
            std::vector<float> v = c.sets[static_cast<size_t>(block / 12) % c.sets.size()];
            v.resize(8, 0.0f);
            applyParameters(p.s, c.type, v.data(), false);
            applyParameters(model, c.type, v.data(), false);
            process(p.s, c.type, l.data() + pos, r.data() + pos, n);
            if (c.type == kModuleDistortion) referenceDistortion(model, ml.data() + pos, mr.data() + pos, n);
            if (c.type == kModuleBitcrush) referenceBitcrush(model, ml.data() + pos, mr.data() + pos, n);
            if (c.type == kModuleSkew) referenceSkew(model, ml.data() + pos, mr.data() + pos, n);
            for (int i = pos; i < pos + n; ++i) {
                // The error is divided by 1 + |model|. Small outputs are therefore judged
                // absolutely and large ones relatively.
                worst = std::max(worst, std::fabs(l[i] - ml[i]) / (1.0 + std::fabs(ml[i])));
                worst = std::max(worst, std::fabs(r[i] - mr[i]) / (1.0 + std::fabs(mr[i])));
            }
            pos += n;
        }
        // Rounding only: the model's own antiderivative difference carries noise of about 1e-9.
        EXPECT_LT(worst, 1e-6);
    }
}

// Without flush-to-zero the recursive filters must still settle on exact zero once the input
// stops, well inside the two seconds of tail the processor reports, and never go subnormal.
TEST(DriveFamily, TailsReachExactSilenceWithinTwoSeconds) {
    struct Case {
        int32_t type;
        std::vector<float> v;
    };
    const Case cases[] = {
        {kModuleDistortion, {0.8f, modeValue(0), 0.2f, 1.0f}},
        {kModuleDistortion, {0.8f, modeValue(4), 1.0f, 1.0f}},
        {kModuleBitcrush, {0.3f, 0.4f, 0.9f, 0.0f}},
        {kModuleSkew, {0.0f, 1.0f, 0.0f}},
        {kModuleSkew, {0.6f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Prepared p(c.type, c.v);
        std::vector<float> l(512), r(512);
        // 50 loud blocks fill every filter and hold state before the silent tail starts.
        for (int b = 0; b < 50; ++b) {
            for (int i = 0; i < 512; ++i) {
                l[i] = 0.9f * std::sin(0.02f * static_cast<float>(b * 512 + i));
                r[i] = 0.5f;
            }
            process(p.s, c.type, l.data(), r.data(), 512);
        }
        int lastSound = -1;
        // 2 × 48000 / 512 truncates to 187 blocks. Sound must stop before block 140, which is 187
        // × 3 / 4 truncated.
        const int blocks = static_cast<int>(2.0 * kRate / 512);
        for (int b = 0; b < blocks; ++b) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            process(p.s, c.type, l.data(), r.data(), 512);
            for (int i = 0; i < 512; ++i) {
                ASSERT_NE(std::fpclassify(l[i]), FP_SUBNORMAL);
                ASSERT_NE(std::fpclassify(r[i]), FP_SUBNORMAL);
                // Anything at or above 1e-30 counts as sound, so only values very close to exact
                // zero count as silence.
                if (std::fabs(l[i]) >= 1e-30f || std::fabs(r[i]) >= 1e-30f) lastSound = b;
            }
        }
        EXPECT_LT(lastSound, blocks * 3 / 4);
    }
}

} // namespace
} // namespace tovik
