// Modulation modules against analytic values: delay distances measured on impulses, the
// phaser's allpass count through its group delay, the oscillators at phases that are exact
// in binary, parameter loading through the catalogue and the smoothers' glide.

#include "EngineTestSupport.h"
#include "engine/Modulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace tovik {
namespace {

using test::SlotValues;
using test::Stereo;

constexpr double kTwoPiD = 6.283185307179586;

std::unique_ptr<ModuleState> preparedState(double sampleRate) {
    auto state = std::make_unique<ModuleState>();
    state->prepare(sampleRate, 512);
    return state;
}

Stereo impulse(int frames, float amplitude = 1.0f) {
    Stereo s = test::silence(frames);
    s.left[0] = amplitude;
    s.right[0] = amplitude;
    return s;
}

// Sum and first moment of a stretch of a response: for an interpolated impulse the sum is the
// gain and moment / sum the delay, also between whole frames.
struct Moments {
    double sum = 0.0;
    double centroid = 0.0;
};

Moments moments(const std::vector<float>& x, int from, int to) {
    double sum = 0.0, first = 0.0;
    for (int n = from; n < to; ++n) {
        sum += x[static_cast<size_t>(n)];
        first += static_cast<double>(n) * x[static_cast<size_t>(n)];
    }
    return {sum, sum != 0.0 ? first / sum : 0.0};
}

int peakIndex(const std::vector<float>& x, int from, int to) {
    int best = from;
    for (int n = from; n < to; ++n)
        if (std::fabs(x[static_cast<size_t>(n)]) > std::fabs(x[static_cast<size_t>(best)])) best = n;
    return best;
}

// ---- parameter loading

struct ParamRow {
    int32_t type;
    int index;
    const char* name;
    Smoother& (*get)(ModulationState&);
};

#define PARAM(TYPE, STATE, FIELD, ENUM, NAME)                                                                \
    ParamRow {                                                                                               \
        TYPE, STATE::ENUM, NAME, [](ModulationState& m) -> Smoother& { return m.FIELD.params[STATE::ENUM]; } \
    }

const ParamRow kParamRows[] = {
    PARAM(kModulePhaser, PhaserState, phaser, kRate, "RATE"),
    PARAM(kModulePhaser, PhaserState, phaser, kDepth, "DEPTH"),
    PARAM(kModulePhaser, PhaserState, phaser, kFeedback, "FB"),
    PARAM(kModulePhaser, PhaserState, phaser, kMix, "MIX"),
    PARAM(kModulePhaser, PhaserState, phaser, kStages, "STAGES"),
    PARAM(kModuleChorus, ChorusState, chorus, kRate, "RATE"),
    PARAM(kModuleChorus, ChorusState, chorus, kDepth, "DEPTH"),
    PARAM(kModuleChorus, ChorusState, chorus, kMix, "MIX"),
    PARAM(kModuleChorus, ChorusState, chorus, kSpread, "SPREAD"),
    PARAM(kModuleFlanger, FlangerState, flanger, kRate, "RATE"),
    PARAM(kModuleFlanger, FlangerState, flanger, kDepth, "DEPTH"),
    PARAM(kModuleFlanger, FlangerState, flanger, kFeedback, "FB"),
    PARAM(kModuleFlanger, FlangerState, flanger, kMix, "MIX"),
    PARAM(kModuleFlanger, FlangerState, flanger, kManual, "MANUAL"),
    PARAM(kModuleComb, CombState, comb, kFreq, "FREQ"),
    PARAM(kModuleComb, CombState, comb, kFeedback, "FB"),
    PARAM(kModuleComb, CombState, comb, kMix, "MIX"),
    PARAM(kModuleComb, CombState, comb, kSpread, "SPREAD"),
    PARAM(kModuleRingMod, RingModState, ringMod, kFreq, "FREQ"),
    PARAM(kModuleRingMod, RingModState, ringMod, kMix, "MIX"),
    PARAM(kModuleRingMod, RingModState, ringMod, kShape, "SHAPE"),
    PARAM(kModuleTremolo, TremoloState, tremolo, kRate, "RATE"),
    PARAM(kModuleTremolo, TremoloState, tremolo, kDepth, "DEPTH"),
    PARAM(kModuleTremolo, TremoloState, tremolo, kShape, "SHAPE"),
    PARAM(kModuleTremolo, TremoloState, tremolo, kMix, "MIX"),
    PARAM(kModuleAutoPan, AutoPanState, autoPan, kRate, "RATE"),
    PARAM(kModuleAutoPan, AutoPanState, autoPan, kDepth, "DEPTH"),
    PARAM(kModuleAutoPan, AutoPanState, autoPan, kShape, "SHAPE"),
};

#undef PARAM

TEST(ModulationParameters, EverySmootherTakesItsCatalogueParameterAsPlainValue) {
    auto state = preparedState(48000.0);
    for (const ParamRow& row : kParamRows) {
        SCOPED_TRACE(std::string(moduleName(row.type)) + " " + row.name);
        const ParamDescriptor d = paramDescriptor(row.type, row.index);
        ASSERT_STREQ(d.name, row.name);
        SlotValues values{};
        for (int i = 0; i < kMaxModuleParams; ++i)
            values[static_cast<size_t>(i)] = 0.05f + 0.11f * static_cast<float>(i);
        const float expected = toPlain(d, values[static_cast<size_t>(row.index)]);
        Smoother& smoother = row.get(state->modulation);

        const float before = smoother.current;
        state->applyParameters(row.type, values.data(), false);
        EXPECT_EQ(smoother.target, expected);
        EXPECT_EQ(smoother.current, before) << "a gliding load must leave the current value";

        state->applyParameters(row.type, values.data(), true);
        EXPECT_EQ(smoother.current, expected);
    }
}

TEST(ModulationParameters, OutOfRangeAndNaNValuesMapToTheRangeEnds) {
    auto state = preparedState(48000.0);
    const SlotValues high = test::filledValues(7.0f);
    const SlotValues nan = test::filledValues(std::nanf(""));
    for (const ParamRow& row : kParamRows) {
        SCOPED_TRACE(std::string(moduleName(row.type)) + " " + row.name);
        const ParamDescriptor d = paramDescriptor(row.type, row.index);
        state->applyParameters(row.type, high.data(), true);
        EXPECT_FLOAT_EQ(row.get(state->modulation).current, d.max);
        state->applyParameters(row.type, nan.data(), true);
        EXPECT_FLOAT_EQ(row.get(state->modulation).current, d.min);
    }
}

// The mix glides from 0 to 1 with the comb's 40 ms smoother: while the delay line is still
// empty the output of a constant 1 is 1 - mix, which shows the glide frame by frame.
TEST(ModulationParameters, MixGlidesExponentiallyAndEachFrameUsesTheValueBeforeItsTick) {
    const double rate = 48000.0;
    auto state = preparedState(rate);
    CombState& comb = state->modulation.comb;
    comb.params[CombState::kFreq].set(400.0f, true); // 120 frames of silence before the first echo
    comb.params[CombState::kFeedback].set(0.0f, true);
    comb.params[CombState::kMix].set(0.0f, true);
    comb.params[CombState::kMix].set(1.0f, false);

    Stereo io = test::constant(120, 1.0f);
    test::processOnly(*state, kModuleComb, io, 32);
    const double c = kTwoPiD / (40.0 * 0.001 * rate);
    for (int n = 0; n < 120; ++n) {
        const double mix = 1.0 - std::pow(1.0 - c, n);
        ASSERT_NEAR(io.left[static_cast<size_t>(n)], 1.0 - mix, 2e-6) << "frame " << n;
        ASSERT_EQ(io.left[static_cast<size_t>(n)], io.right[static_cast<size_t>(n)]);
    }
    EXPECT_EQ(io.left[0], 1.0f);
}

// ---- comb

struct CombCase {
    double rate;
    float spread;
    double delayLeft;
    double delayRight;
};

TEST(Comb, ImpulseArrivesAfterSampleRateOverFreqFramesAndSpreadDetunesTheRightChannel) {
    const CombCase cases[] = {
        {48000.0, 0.0f, 120.0, 120.0},   // 400 Hz at 48 kHz: 120 frames, both channels alike
        {48000.0, 1.0f, 120.0, 126.0},   // full spread: the right comb 5 % longer
        {44100.0, 0.0f, 110.25, 110.25}, // between whole frames
        {96000.0, 0.5f, 240.0, 246.0},
    };
    for (const CombCase& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + " spread " + std::to_string(c.spread));
        auto state = preparedState(c.rate);
        // FREQ 0.5 is the middle of 40..4000 Hz on the log scale: 400 Hz.
        const SlotValues values = {0.5f, 0.0f, 1.0f, c.spread};
        state->applyParameters(kModuleComb, values.data(), true);
        Stereo io = impulse(400);
        test::runModule(*state, kModuleComb, values, io, 128);

        const Moments left = moments(io.left, 0, 400);
        const Moments right = moments(io.right, 0, 400);
        EXPECT_NEAR(left.sum, 1.0, 1e-5);
        EXPECT_NEAR(right.sum, 1.0, 1e-5);
        EXPECT_NEAR(left.centroid, c.delayLeft, 1e-3);
        EXPECT_NEAR(right.centroid, c.delayRight, 1e-3);
    }
}

TEST(Comb, FeedbackRepeatsTheImpulseEveryPeriodScaledByFb) {
    auto state = preparedState(48000.0);
    const SlotValues values = {0.5f, 0.5f, 1.0f, 0.0f}; // 400 Hz, FB 0.475, MIX 1
    state->applyParameters(kModuleComb, values.data(), true);
    Stereo io = impulse(600);
    test::runModule(*state, kModuleComb, values, io, 512);
    const float fb = 0.475f;
    EXPECT_EQ(io.left[0], 0.0f);
    EXPECT_FLOAT_EQ(io.left[120], 1.0f);
    EXPECT_FLOAT_EQ(io.left[240], fb);
    EXPECT_FLOAT_EQ(io.left[360], fb * fb);
    EXPECT_FLOAT_EQ(io.left[480], fb * fb * fb);
    double elsewhere = 0.0;
    for (int n = 0; n < 600; ++n)
        if (n % 120 != 0) elsewhere += std::fabs(io.left[static_cast<size_t>(n)]);
    EXPECT_EQ(elsewhere, 0.0);
}

// ---- chorus

TEST(Chorus, DepthZeroIsAStaticThreeTapDelayOnBothChannels) {
    for (double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        auto state = preparedState(rate);
        const SlotValues values = {0.5f, 0.0f, 1.0f, 1.0f}; // DEPTH 0, MIX 1, SPREAD 1
        state->applyParameters(kModuleChorus, values.data(), true);
        const int frames = static_cast<int>(rate * 0.03);
        Stereo io = impulse(frames);
        test::runModule(*state, kModuleChorus, values, io, 512);

        const double base = 0.012 * rate;
        const double taps[3] = {base, 1.31 * base, 1.67 * base};
        const double weights[3] = {0.5, 0.25, 0.25};
        for (const std::vector<float>* channel : {&io.left, &io.right}) {
            EXPECT_FLOAT_EQ((*channel)[0], 0.5f); // at full mix half of the output is dry
            std::vector<float> rest = *channel;
            rest[0] = 0.0f;
            for (int k = 0; k < 3; ++k) {
                // The interpolation kernel of a tap between frames spans four frames; its weights
                // sum to 1 and its centroid is the fractional distance (up to float rounding of
                // the read position).
                const int from = static_cast<int>(taps[k]) - 2;
                const Moments m = moments(*channel, from, from + 5);
                EXPECT_NEAR(m.sum, 0.5 * weights[k], 1e-4) << "tap " << k;
                EXPECT_NEAR(m.centroid, taps[k], 2e-3) << "tap " << k;
                for (int n = from; n < from + 5; ++n)
                    rest[static_cast<size_t>(n)] = 0.0f;
            }
            EXPECT_EQ(rest, std::vector<float>(rest.size(), 0.0f)) << "nothing outside the three taps";
        }
    }
}

// ---- phaser

// With DEPTH 0 and FB 0 the wet path is n first-order allpasses at w = 2 pi 200 / sampleRate.
// Each has a group delay of w frames at DC, so the impulse response's centroid is n * w.
TEST(Phaser, StagesSetTheNumberOfAllpassesAndDepthZeroSitsAt200Hz) {
    struct Case {
        float stages; // normalized: plain = 2 + 6 v
        int expected;
    };
    const Case cases[] = {{0.0f, 2}, {1.0f / 6.0f, 3}, {0.5f, 5},
                          {1.0f, 8}, {2.4f / 6.0f, 4}, {2.6f / 6.0f, 5}};
    const double rate = 8000.0;
    const double w = kTwoPiD * 200.0 / rate;
    for (const Case& c : cases) {
        SCOPED_TRACE("stages " + std::to_string(c.expected));
        auto state = preparedState(rate);
        const SlotValues values = {0.7f, 0.0f, 0.0f, 1.0f, c.stages};
        state->applyParameters(kModulePhaser, values.data(), true);
        Stereo io = impulse(4000);
        test::runModule(*state, kModulePhaser, values, io, 512);
        const Moments m = moments(io.left, 0, 4000);
        EXPECT_NEAR(m.sum, 1.0, 1e-5);
        EXPECT_NEAR(m.centroid, c.expected * w, 2e-4);
        EXPECT_EQ(io.left, io.right);
    }
}

// The sweep starts at 200 Hz at phase 0 and peaks at 200 * 10^DEPTH Hz at phase 0.5. An impulse
// at either point sees the allpasses of that moment (the LFO barely moves during the short
// response), so the centroid is 2 * w(f) with two stages.
TEST(Phaser, SweepRunsFrom200HzAtPhaseZeroTo200TimesTenToTheDepthAtHalfCycle) {
    const double rate = 8000.0;
    const int period = 8192; // phase increment 2^-13, exact
    struct Case {
        int impulseAt; // phase of that frame: (impulseAt + 1) / period
        double depth;
        double hz;
    };
    const Case cases[] = {
        {0, 1.0, 200.0}, {period / 2 - 1, 1.0, 2000.0}, {period / 2 - 1, 0.5, 200.0 * std::sqrt(10.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE("impulse at " + std::to_string(c.impulseAt) + ", depth " + std::to_string(c.depth));
        auto state = preparedState(rate);
        PhaserState& ph = state->modulation.phaser;
        ph.params[PhaserState::kRate].set(static_cast<float>(rate / period), true);
        ph.params[PhaserState::kDepth].set(static_cast<float>(c.depth), true);
        ph.params[PhaserState::kFeedback].set(0.0f, true);
        ph.params[PhaserState::kMix].set(1.0f, true);
        ph.params[PhaserState::kStages].set(2.0f, true);
        Stereo io = test::silence(c.impulseAt + 200);
        io.left[static_cast<size_t>(c.impulseAt)] = 1.0f;
        test::processOnly(*state, kModulePhaser, io, 512);
        const Moments m = moments(io.left, c.impulseAt, c.impulseAt + 200);
        const double w = kTwoPiD * c.hz / rate;
        EXPECT_NEAR(m.sum, 1.0, 1e-3);
        EXPECT_NEAR(m.centroid - c.impulseAt, 2.0 * w, 0.02 * 2.0 * w);
    }
}

TEST(Phaser, MixOneIsAllpassWithoutFeedback) {
    // A sweeping allpass cascade keeps the energy of white noise (within the sweep's smearing).
    auto state = preparedState(48000.0);
    const SlotValues wet = {0.5f, 1.0f, 0.0f, 1.0f, 1.0f};
    state->applyParameters(kModulePhaser, wet.data(), true);
    Stereo big = test::noise(48000, 0.5f);
    double inEnergy = 0.0, outEnergy = 0.0;
    for (float x : big.left)
        inEnergy += double(x) * x;
    test::runModule(*state, kModulePhaser, wet, big, 512);
    for (float x : big.left)
        outEnergy += double(x) * x;
    EXPECT_NEAR(outEnergy / inEnergy, 1.0, 0.02);
}

// ---- flanger

TEST(Flanger, DepthZeroIsAStaticCombAtManual) {
    struct Case {
        float manual; // normalized, log 0.3 .. 6 ms
        double delay; // frames at 48 kHz
    };
    const Case cases[] = {{0.0f, 14.4}, {1.0f, 288.0}, {0.5f, 0.3 * std::sqrt(20.0) * 48.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("manual " + std::to_string(c.manual));
        auto state = preparedState(48000.0);
        const SlotValues values = {0.5f, 0.0f, 0.0f, 1.0f, c.manual};
        state->applyParameters(kModuleFlanger, values.data(), true);
        Stereo io = impulse(600);
        test::runModule(*state, kModuleFlanger, values, io, 512);
        EXPECT_FLOAT_EQ(io.left[0], 0.5f); // (wet + dry) / 2 at full mix
        EXPECT_EQ(peakIndex(io.left, 1, 600), static_cast<int>(std::lround(c.delay)));
        EXPECT_EQ(io.left, io.right);
    }
}

// A train of impulses through a full sweep: each echo's distance follows
// MANUAL + (0.5 - 0.5 cos(2 pi p)) * 4 ms, from MANUAL up to MANUAL + 4 ms.
TEST(Flanger, SweepsFromManualToManualPlusFourMilliseconds) {
    const double rate = 48000.0;
    const int period = 16384; // an LFO rate whose phase increment 2^-14 is exact
    auto state = preparedState(rate);
    FlangerState& fl = state->modulation.flanger;
    fl.params[FlangerState::kRate].set(static_cast<float>(rate / period), true);
    fl.params[FlangerState::kDepth].set(1.0f, true);
    fl.params[FlangerState::kFeedback].set(0.0f, true);
    fl.params[FlangerState::kMix].set(1.0f, true);
    fl.params[FlangerState::kManual].set(0.3f, true);

    const int spacing = 512;
    Stereo io = test::silence(period);
    for (int k = 0; k < period; k += spacing)
        io.left[static_cast<size_t>(k)] = io.right[static_cast<size_t>(k)] = 1.0f;
    test::processOnly(*state, kModuleFlanger, io, 512);
    EXPECT_EQ(io.left, io.right);

    const double base = 0.3 * 0.001 * rate;
    const double depth = 4.0 * 0.001 * rate;
    auto delayAt = [&](int n) { return (0.5 - 0.5 * std::cos(kTwoPiD * (n + 1) / period)) * depth + base; };
    double lowest = 1e9, highest = 0.0;
    for (int k = 0; k < period; k += spacing) {
        // The echo of the impulse at k leaves the line where n - d(n) = k.
        double expected = k + delayAt(k);
        for (int i = 0; i < 8; ++i)
            expected = k + (0.5 - 0.5 * std::cos(kTwoPiD * (expected + 1) / period)) * depth + base;
        const int measured = peakIndex(io.left, k + 1, k + spacing);
        EXPECT_NEAR(measured, expected, 1.0) << "impulse at " << k;
        lowest = std::min(lowest, static_cast<double>(measured - k));
        highest = std::max(highest, static_cast<double>(measured - k));
    }
    EXPECT_NEAR(lowest, base, 1.0);
    EXPECT_NEAR(highest, base + depth, 1.0);
}

// ---- ring mod, tremolo, auto pan at phases exact in binary

// 375 Hz at 48 kHz advances the phase by exactly 2^-7 per frame.
constexpr float kRingFreq = 375.0f;
constexpr int kRingPeriod = 128;

TEST(RingMod, SineCarrierAtMixOneAndSquareFlipsTheSecondHalfOfEachCycle) {
    struct Case {
        float shape;
        float mix;
    };
    for (const Case c :
         {Case{0.0f, 1.0f}, Case{1.0f, 1.0f}, Case{0.0f, 0.25f}, Case{0.7f, 0.6f}, Case{0.3f, 0.0f}}) {
        SCOPED_TRACE("shape " + std::to_string(c.shape) + " mix " + std::to_string(c.mix));
        auto state = preparedState(48000.0);
        RingModState& rm = state->modulation.ringMod;
        rm.params[RingModState::kFreq].set(kRingFreq, true);
        rm.params[RingModState::kShape].set(c.shape, true);
        rm.params[RingModState::kMix].set(c.mix, true);
        Stereo io = test::constant(3 * kRingPeriod, 0.5f);
        io.right.assign(io.right.size(), -0.25f);
        test::processOnly(*state, kModuleRingMod, io, 100);
        for (int n = 0; n < io.frames(); ++n) {
            const double p = static_cast<double>((n + 1) % kRingPeriod) / kRingPeriod; // advanced, then used
            const double carrier = c.shape >= 0.5f ? (p < 0.5 ? 1.0 : -1.0) : std::sin(kTwoPiD * p);
            const double gain = carrier * c.mix + (1.0 - c.mix);
            ASSERT_NEAR(io.left[static_cast<size_t>(n)], 0.5 * gain, 1e-6) << "frame " << n;
            ASSERT_NEAR(io.right[static_cast<size_t>(n)], -0.25 * gain, 1e-6) << "frame " << n;
        }
    }
}

// 11.71875 Hz at 48 kHz advances the phase by exactly 2^-12 per frame.
constexpr float kLfoRate = 11.71875f;
constexpr int kLfoPeriod = 4096;

double raisedCosine(double p) {
    return 0.5 - 0.5 * std::cos(kTwoPiD * p);
}

TEST(Tremolo, GainFollowsTheShapeScaledByDepthAndMix) {
    struct Case {
        float shape, depth, mix;
    };
    for (const Case c :
         {Case{0.0f, 1.0f, 1.0f}, Case{1.0f, 1.0f, 1.0f}, Case{0.0f, 0.5f, 0.8f}, Case{1.0f, 0.7f, 0.3f}}) {
        SCOPED_TRACE("shape " + std::to_string(c.shape) + " depth " + std::to_string(c.depth) + " mix " +
                     std::to_string(c.mix));
        auto state = preparedState(48000.0);
        TremoloState& tr = state->modulation.tremolo;
        tr.params[TremoloState::kRate].set(kLfoRate, true);
        tr.params[TremoloState::kShape].set(c.shape, true);
        tr.params[TremoloState::kDepth].set(c.depth, true);
        tr.params[TremoloState::kMix].set(c.mix, true);
        Stereo io = test::constant(2 * kLfoPeriod, 1.0f);
        test::processOnly(*state, kModuleTremolo, io, 512);
        for (int n = 0; n < io.frames(); ++n) {
            const double p = static_cast<double>((n + 1) % kLfoPeriod) / kLfoPeriod;
            const double s = c.shape >= 0.5f ? (p < 0.5 ? 1.0 : 0.0) : raisedCosine(p);
            const double gain = (1.0 - c.mix) + c.mix * (1.0 - (1.0 - s) * c.depth);
            ASSERT_NEAR(io.left[static_cast<size_t>(n)], gain, 1e-6) << "frame " << n;
            ASSERT_EQ(io.left[static_cast<size_t>(n)], io.right[static_cast<size_t>(n)]);
        }
        if (c.depth == 1.0f && c.mix == 1.0f && c.shape == 0.0f) {
            EXPECT_NEAR(io.left[kLfoPeriod - 1], 0.0f, 1e-7);     // phase back at 0: silent
            EXPECT_NEAR(io.left[kLfoPeriod / 2 - 1], 1.0f, 1e-7); // phase 0.5: full level
        }
    }
}

TEST(AutoPan, DepthOneMovesTheSignalFromRightToLeftAndBack) {
    for (const float shape : {0.0f, 1.0f}) {
        for (const float depth : {1.0f, 0.4f, 0.0f}) {
            SCOPED_TRACE("shape " + std::to_string(shape) + " depth " + std::to_string(depth));
            auto state = preparedState(48000.0);
            AutoPanState& ap = state->modulation.autoPan;
            ap.params[AutoPanState::kRate].set(kLfoRate, true);
            ap.params[AutoPanState::kShape].set(shape, true);
            ap.params[AutoPanState::kDepth].set(depth, true);
            Stereo io = test::constant(kLfoPeriod + 100, 0.8f);
            test::processOnly(*state, kModuleAutoPan, io, 333);
            for (int n = 0; n < io.frames(); ++n) {
                const double p = static_cast<double>((n + 1) % kLfoPeriod) / kLfoPeriod;
                const double s = shape >= 0.5f ? (p < 0.5 ? 1.0 : 0.0) : raisedCosine(p);
                ASSERT_NEAR(io.left[static_cast<size_t>(n)], 0.8 * (1.0 - (1.0 - s) * depth), 1e-6)
                    << "frame " << n;
                ASSERT_NEAR(io.right[static_cast<size_t>(n)], 0.8 * (1.0 - s * depth), 1e-6) << "frame " << n;
            }
        }
    }
}

// Below 6 kHz ring mod's highest carrier advances the phase by more than a whole turn per frame.
TEST(RingMod, PhaseStaysWithinOneTurnWhenTheCarrierOutrunsTheSampleRate) {
    auto state = preparedState(1000.0);
    const SlotValues values = {1.0f, 1.0f, 0.0f}; // 3000 Hz
    state->applyParameters(kModuleRingMod, values.data(), true);
    Stereo io = test::noise(100000, 0.5f);
    test::runModule(*state, kModuleRingMod, values, io, 512);
    EXPECT_GE(state->modulation.ringMod.phase, 0.0f);
    EXPECT_LT(state->modulation.ringMod.phase, 1.0f);
    for (int n = 0; n < io.frames(); ++n)
        ASSERT_LE(std::fabs(io.left[static_cast<size_t>(n)]), 0.5f) << n;
}

// ---- oscillator functions

TEST(ModulationOscillators, SineAndCosineOfTurnsAreWithinFloatRounding) {
    double worstSin = 0.0, worstCos = 0.0;
    for (int k = -300000; k <= 300000; ++k) {
        const float x = static_cast<float>(k) * 1.0e-5f + 0.0000037f;
        worstSin = std::max(worstSin, std::fabs(sinTurns(x) - std::sin(kTwoPiD * x)));
        worstCos = std::max(worstCos, std::fabs(cosTurns(x) - std::cos(kTwoPiD * x)));
    }
    EXPECT_LT(worstSin, 2e-7);
    EXPECT_LT(worstCos, 2e-7);
    // Near zero the sine stays accurate relative to its size.
    for (float x : {1e-6f, 3e-5f, -2e-4f})
        EXPECT_NEAR(sinTurns(x) / std::sin(kTwoPiD * x), 1.0, 1e-6);
}

} // namespace
} // namespace tovik
