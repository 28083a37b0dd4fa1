// Chop, stutter and glitch behaviours, with the modules' smoothers set directly so that the
// plain values are exact.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tovik {
namespace {

using test::Stereo;

// Blocks of up to 512 frames, matching the block size the tests pass to processOnly.
std::unique_ptr<ModuleState> prepared(double rate = 48000.0) {
    auto state = std::make_unique<ModuleState>();
    state->prepare(rate, 512);
    return state;
}

// Cubic smoothstep 3u² - 2u³, used for the expected gain when the gate stays shut.
float smoothstep(float u) {
    return (3.0f - 2.0f * u) * u * u;
}

TEST(Chop, WidthOfOneOrMoreClosesTheGateForGoodAndMixZeroLeavesTheSignal) {
    const struct {
        float width, shape, mix, gain;
    } cases[] = {
        {1.0f, 1.0f, 0.8f, smoothstep(0.2f)},
        {1.0f, 2.0f, 0.8f, smoothstep(0.2f)},
        {0.999f, 3.0f, 0.6f, smoothstep(0.4f)},
        {1.0f, 0.0f, 0.8f, 1.0f},
        {0.3f, 1.0f, 0.0f, 1.0f},
        {0.3f, 3.0f, 0.0f, 1.0f},
    };
    // Each case expects one constant gain on every frame. With the gate shut for good, the gain is
    // smoothstep of 1 - mix, so mix 0.8 gives (3 - 0.4) * 0.04 = 0.104. Shape 0, or mix 0, leaves
    // the input at gain 1.
    for (const auto& c : cases) {
        auto state = prepared();
        ChopState& chop = state->gates.chop;
        // Setting with true makes each value hold from the first frame, so no glide blurs the
        // expected gains.
        chop.rate.set(7.0f, true);
        chop.width.set(c.width, true);
        chop.shape.set(c.shape, true);
        chop.mix.set(c.mix, true);
        const Stereo input = test::noise(4096, 0.5f);
        Stereo io = input;
        // processOnly never calls applyParameters, so the values set here are not overwritten.
        test::processOnly(*state, kModuleChop, io, 512);
        for (int n = 0; n < io.frames(); ++n)
            ASSERT_FLOAT_EQ(io.left[static_cast<size_t>(n)], input.left[static_cast<size_t>(n)] * c.gain)
                << "width " << c.width << " shape " << c.shape << " mix " << c.mix << " frame " << n;
    }
}

TEST(Chop, HardGateOpensForTheWidthFractionOfEveryCycle) {
    auto state = prepared();
    ChopState& chop = state->gates.chop;
    chop.rate.set(100.0f, true); // 480-frame cycles
    chop.width.set(0.25f, true);
    chop.shape.set(1.0f, true);
    chop.mix.set(1.0f, true);
    // Ten whole cycles of a constant 1 make each output frame equal the gate value itself.
    Stereo io = test::constant(480 * 10, 1.0f);
    test::processOnly(*state, kModuleChop, io, 512);
    int open = 0;
    for (int n = 0; n < io.frames(); ++n) {
        const float x = io.left[static_cast<size_t>(n)];
        // Shape 1 is a hard gate, with nothing between shut and open.
        ASSERT_TRUE(x == 0.0f || x == 1.0f) << n;
        open += x == 1.0f;
        // The gate opens at the start of every cycle.
        if (n % 480 == 2) {
            EXPECT_EQ(x, 1.0f) << n;
        }
        if (n % 480 == 240) {
            EXPECT_EQ(x, 0.0f) << n;
        }
    }
    // Width 0.25 of a 480-frame cycle is 120 open frames, 1200 over ten cycles; the tolerance
    // allows about a frame at each edge.
    EXPECT_NEAR(open, 10 * 120, 10);
}

TEST(Stutter, RepeatsTheLastSliceOnceAndDecaysByTheFeedbackPerPass) {
    const double rate = 48000.0;
    for (const float fb : {0.0f, 0.5f}) {
        auto state = prepared(rate);
        StutterState& st = state->gates.stutter;
        st.rate.set(10.0f, true);   // 4800-frame cycles: 2400 recording, 2400 repeating
        st.length.set(20.0f, true); // about 960 frames
        st.feedback.set(fb, true);
        st.mix.set(0.75f, true);
        // 4800 frames is exactly one cycle at 10 Hz.
        const Stereo input = test::sine(4800, 50.0, rate, 0.8f);
        Stereo io = input;
        test::processOnly(*state, kModuleStutter, io, 512);
        const int slice = 960;
        int repeatStart = 0;
        // The first frame that differs from the input marks the start of the repeat.
        while (repeatStart < io.frames() &&
               io.left[static_cast<size_t>(repeatStart)] == input.left[static_cast<size_t>(repeatStart)])
            ++repeatStart;
        // The phase passes 0.5 after half of the 4800-frame cycle.
        ASSERT_NEAR(repeatStart, 2399, 2);
        // Frame j of the repeat is in pass k and replays the 960 frames just before repeatStart,
        // read (k + 1) slices back and scaled by fb to the power k. At fb 0.5 the third pass, k =
        // 2, has gain 0.25. The output mixes 0.25 dry with 0.75 wet.
        for (int j = 0; repeatStart + j < 4799; ++j) {
            const int k = j / slice;                              // passes so far
            if (j % slice < 4 || j % slice > slice - 4) continue; // interpolated seams
            const int n = repeatStart + j;
            float gain = 1.0f;
            for (int p = 0; p < k; ++p)
                gain *= fb;
            const float wet = gain * input.left[static_cast<size_t>(n - (k + 1) * slice)];
            const float expected = 0.25f * input.left[static_cast<size_t>(n)] + 0.75f * wet;
            // The 2e-3 tolerance allows for the slice being only about 960 frames.
            ASSERT_NEAR(io.left[static_cast<size_t>(n)], expected, 2e-3f)
                << "fb " << fb << " repeat frame " << j;
        }
    }
}

// A glitch whose parameters are set directly; returns the state.
std::unique_ptr<ModuleState> glitch(float rate, float prob, float len, float character, float mix,
                                    float width, float tone, float layers) {
    // Every parameter is set without a glide so that trigger timing and voice setup follow from
    // these exact values.
    auto state = prepared();
    GlitchState& g = state->gates.glitch;
    g.rate.set(rate, true);
    g.probability.set(prob, true);
    g.length.set(len, true);
    g.character.set(character, true);
    g.mix.set(mix, true);
    g.width.set(width, true);
    g.tone.set(tone, true);
    g.layers.set(layers, true);
    return state;
}

// Frames until the first voice starts.
int firstTrigger(ModuleState& state, int limit) {
    float l = 0.1f;
    float r = 0.1f;
    for (int n = 0; n < limit; ++n) {
        state.process(kModuleGlitch, &l, &r, 1);
        // Only voice 0 is watched; the result is -1 if it never starts within the limit.
        if (state.gates.glitch.voices[0].active) return n;
    }
    return -1;
}

TEST(Glitch, PassesTheInputBeforeTheFirstTrigger) {
    auto state = glitch(6.0f, 1.0f, 100.0f, 5.0f, 1.0f, 0.5f, 0.5f, 1.0f);
    const Stereo input = test::noise(7000, 0.9f); // the first trigger comes after 8000 frames
    Stereo io = input;
    test::processOnly(*state, kModuleGlitch, io, 512);
    // Exact equality: before any trigger, every sample passes through unchanged.
    EXPECT_EQ(io.left, input.left);
    EXPECT_EQ(io.right, input.right);
}

TEST(Glitch, TriggerRateIsProbabilityTimesRateWithinTheLimits) {
    const struct {
        float rate, prob;
        int frames; // 48000 / (prob * rate) after the limits
    } cases[] = {{12.0f, 1.0f, 4000}, {24.0f, 1.0f, 4000},  {1000.0f, 1.0f, 4000},
                 {6.0f, 0.5f, 16000}, {6.0f, 0.0f, 160000}, {0.1f, 1.0f, 192000}};
    // Rate 12 gives 48000 / 12 = 4000 frames, and 24 or 1000 give the same, so the trigger rate is
    // capped at 12 per second. Probability 0.5 halves rate 6 to 16000 frames, while probability 0
    // and rate 0.1 are held to 160000 and 192000 frames.
    for (const auto& c : cases) {
        auto state = glitch(c.rate, c.prob, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        const int first = firstTrigger(*state, 250000);
        // The phase is a float sum, so long intervals may drift by a fraction of a percent.
        EXPECT_NEAR(first, c.frames - 1, 2 + c.frames / 200) << "rate " << c.rate << " prob " << c.prob;
    }
}

TEST(Glitch, CharacterFourPlaysForwardOnSegmentsAThirdAsLong) {
    for (int trial = 0; trial < 20; ++trial) {
        auto state = glitch(12.0f, 1.0f, 300.0f, 4.0f, 1.0f, 0.5f, 0.5f, 1.0f);
        // At rate 12 the first trigger comes near frame 4000, so even the shortest run has voices.
        // Each trial adds 4000 frames so that the voices are caught at different triggers.
        Stereo io = test::noise(4500 + 4000 * trial, 0.5f);
        test::processOnly(*state, kModuleGlitch, io, 512);
        // 300 ms at 48 kHz is d = 14400 frames; with d/4 = 3600, segments must fall between 10800
        // / 3 = 3600 and 18000 / 3 = 6000 frames, give or take one.
        const int d = static_cast<int>(300.0f * 0.001f * 48000.0f);
        for (const GlitchVoice& v : state->gates.glitch.voices) {
            // With layers 1, every voice must have started by the end of the run.
            ASSERT_TRUE(v.active);
            EXPECT_EQ(v.dir, 1);
            EXPECT_EQ(v.step, 1);
            EXPECT_GE(v.length, (d - d / 4) / 3 - 1);
            EXPECT_LE(v.length, (d + d / 4) / 3 + 1);
        }
    }
}

TEST(Glitch, ThreeLayersAreAveraged) {
    // CHAR 3 spreads voices hard left, hard right and between; WIDTH 0 keeps every gain at 1.
    auto state = glitch(12.0f, 1.0f, 50.0f, 3.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    Stereo io = test::constant(40000, 0.5f);
    test::processOnly(*state, kModuleGlitch, io, 512);
    int active = 0;
    for (const GlitchVoice& v : state->gates.glitch.voices)
        active += v.active;
    // Layers 1 gives three active voices.
    EXPECT_EQ(active, 3);
    // Once both ring halves hold the input, every segment holds 0.5.
    for (int n = 26000; n < 40000; ++n)
        ASSERT_FLOAT_EQ(io.left[static_cast<size_t>(n)], 0.5f) << n;
}

TEST(Glitch, ResetRestartsTheSameRandomSequence) {
    auto state = glitch(12.0f, 1.0f, 80.0f, 5.0f, 1.0f, 0.7f, 0.3f, 1.0f);
    const Stereo input = test::noise(30000, 0.5f);
    Stereo first = input;
    test::processOnly(*state, kModuleGlitch, first, 512);
    // The reset must restart the random sequence, so the same input yields an identical output.
    state->reset();
    Stereo second = input;
    test::processOnly(*state, kModuleGlitch, second, 512);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
}

} // namespace
} // namespace tovik
