// The processing loop through the loaded bundle: how host parameters reach the sound, the
// values reported back, the dry/wet mix and bypass, sample sizes, bus shapes and chunking.

#include "Playing.h"

#include "model/Generator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::test::Playing;

namespace {

// Plays the seed through the host parameters and lets its crossfade (80 ms) finish, so that
// nothing of the randomly drawn first chain is heard any more.
void playSeed(Playing& p, uint32_t seed) {
    // One block carries the seed, then more blocks run until 80 ms beyond it have played: at 48
    // kHz with 512-frame blocks the loop runs for played = 512 through 4096, eight blocks, so 4608
    // frames in all, past the 3840 frames of the fade.
    p.run(p.block, {{tovik::kParamSeedHigh, tovik::seedHighValue(seed)},
                    {tovik::kParamSeedLow, tovik::seedLowValue(seed)}});
    for (int32 played = p.block; played < static_cast<int32>(p.rate * 0.08) + p.block; played += p.block)
        p.run(p.block);
}

} // namespace

// Each case starts from a fresh processor whose first block reports a drawn, nonzero seed; each
// half spans 65535 steps, so 1.0 on both gives 0xFFFFFFFF, and 1.4 and 2.6 steps round to 1 and 3,
// that is 0x00010003.
TEST(ProcessingLoop, SeedHighAndLowCombineIntoTheSeed) {
    struct Case {
        const char* what;
        std::map<int32, double> params;
        bool changes;
        uint32_t expected;
    };
    const Case cases[] = {
        {"both halves",
         {{tovik::kParamSeedHigh, tovik::seedHighValue(0x12345678u)},
          {tovik::kParamSeedLow, tovik::seedLowValue(0x12345678u)}},
         true,
         0x12345678u},
        {"highest seed", {{tovik::kParamSeedHigh, 1.0}, {tovik::kParamSeedLow, 1.0}}, true, 0xFFFFFFFFu},
        {"high alone pairs with the primed low of 0",
         {{tovik::kParamSeedHigh, tovik::seedHighValue(0xBEEF0000u)}},
         true,
         0xBEEF0000u},
        {"seed 0 is ignored", {{tovik::kParamSeedHigh, 0.0}, {tovik::kParamSeedLow, 0.0}}, false, 0},
        {"rounding to the nearest step",
         {{tovik::kParamSeedHigh, 1.4 / 65535.0}, {tovik::kParamSeedLow, 2.6 / 65535.0}},
         true,
         0x00010003u},
    };
    for (const Case& c : cases) {
        Playing p;
        p.run(p.block);
        const uint32_t before = p.reportedSeed();
        ASSERT_NE(before, 0u);
        p.run(p.block, c.params);
        const uint32_t after = p.state().seed;
        if (c.changes)
            EXPECT_EQ(after, c.expected) << c.what;
        else
            EXPECT_EQ(after, before) << c.what;
        // A flush with no frames is enough to get the seed reported.
        p.run(0);
        EXPECT_EQ(p.reportedSeed(), after) << c.what << ": reported back in the next call";
    }
}

// playSeed has already settled on 777, so any change in this block could only come from treating
// the resent seed as new.
TEST(ProcessingLoop, SendingTheCurrentSeedChangesNothing) {
    Playing p;
    playSeed(p, 777u);
    const auto before = p.saveState();
    p.run(p.block, {{tovik::kParamSeedHigh, tovik::seedHighValue(777u)},
                    {tovik::kParamSeedLow, tovik::seedLowValue(777u)}});
    EXPECT_EQ(p.saveState(), before) << "no new generation, no cleared mutes";
}

TEST(ProcessingLoop, RandomizeFiresOnceForEachRiseAfterAnArm) {
    struct Case {
        std::vector<double> values; // one block each
        int newSeeds;
    };
    // A rise counts only once armed by a value below 0.5: 1.0 at the start fires nothing, 0.0 then
    // 1.0 fires once, holding 1.0 fires no more, and 0.49 then 0.5 fires because 0.5 already
    // counts as high, while 0.2 and 0.3 stay low.
    const Case cases[] = {
        {{1.0}, 0},           {{1.0, 1.0}, 0},           {{0.0, 1.0}, 1},
        {{0.0, 1.0, 1.0}, 1}, {{0.0, 1.0, 0.0, 1.0}, 2}, {{1.0, 0.0, 1.0}, 1},
        {{0.49, 0.5}, 1},     {{0.0, 0.2, 0.3}, 0},
    };
    for (const Case& c : cases) {
        Playing p;
        p.run(p.block);
        uint32_t seed = p.state().seed;
        int changes = 0;
        for (double v : c.values) {
            p.run(p.block, {{tovik::kParamRandomize, v}});
            const uint32_t now = p.state().seed;
            // Changes are counted block by block, so two rises in two separate blocks count twice.
            if (now != seed) ++changes;
            seed = now;
        }
        EXPECT_EQ(changes, c.newSeeds) << ::testing::PrintToString(c.values);
    }
}

TEST(ProcessingLoop, CharacterChangeDrawsANewSeedAndTheSameCharacterDoesNot) {
    Playing p;
    playSeed(p, 4242u);
    // Host value 0.25 is character 1 and 0.75 character 3, so resending 0.25 matches what is
    // playing and must leave the seed alone.
    ASSERT_EQ(p.state().character, 1);
    p.run(p.block, {{tovik::kParamCharacter, 0.25}});
    EXPECT_EQ(p.state().seed, 4242u) << "same character";
    EXPECT_EQ(p.state().character, 1);

    // The seed parameters repeat their last values, so only the character counts as a change.
    p.run(p.block, {{tovik::kParamCharacter, 0.75},
                    {tovik::kParamSeedHigh, tovik::seedHighValue(4242u)},
                    {tovik::kParamSeedLow, tovik::seedLowValue(4242u)}});
    const auto s = p.state();
    EXPECT_EQ(s.character, 3);
    EXPECT_NE(s.seed, 4242u);
    EXPECT_NE(s.seed, 0u);
}

TEST(ProcessingLoop, MutesOfABlockSurviveTheNewSeedOfThatBlock) {
    Playing p;
    playSeed(p, 99u);
    p.run(p.block, {{tovik::muteParamId(1), 1.0}});
    EXPECT_EQ(p.state().muteMask, 2);
    // 0.0 arms the trigger, so that 1.0 in the next block counts as a rise.
    p.run(p.block, {{tovik::kParamRandomize, 0.0}});
    p.run(p.block,
          {{tovik::kParamRandomize, 1.0}, {tovik::muteParamId(0), 1.0}, {tovik::muteParamId(2), 1.0}});
    const auto s = p.state();
    EXPECT_NE(s.seed, 99u);
    EXPECT_EQ(s.muteMask, 0b101) << "the trigger cleared slot 2's mute, pass 3 set 1 and 3";

    // A seed of its own also clears the mutes, and the host hears about it.
    p.run(p.block, {{tovik::kParamSeedHigh, tovik::seedHighValue(5u)},
                    {tovik::kParamSeedLow, tovik::seedLowValue(5u)}});
    EXPECT_EQ(p.state().muteMask, 0);
    double mute = -1;
    ASSERT_TRUE(p.reported(tovik::muteParamId(0), mute));
    EXPECT_EQ(mute, 0.0);
    p.run(p.block);
    EXPECT_FALSE(p.reported(tovik::muteParamId(0), mute)) << "mute bits go out once per new seed";
    EXPECT_EQ(p.reportedSeed(), 5u) << "the seed goes out every block";
}

TEST(ProcessingLoop, SlotEditsOverrideTheGeneratedChainUntilTheNextSeed) {
    Playing p;
    playSeed(p, 31337u);
    const tovik::Chain generated = p.state().chain;
    ASSERT_GE(generated.count, 2);
    // 0.6 of the type range is type trunc(10.2 + 0.5) = 10, the flanger; value 0 of slot 0.
    p.run(p.block, {{tovik::slotTypeParamId(0), 0.6}, {tovik::slotValueParamId(0, 0), 0.125}});
    auto s = p.state();
    EXPECT_EQ(s.chain.slots[0].type, 10);
    EXPECT_EQ(s.chain.slots[0].values[0], 0.125f);
    // A type for slot 5 beyond the count extends the chain with empty slots in between.
    p.run(p.block, {{tovik::slotTypeParamId(5), 1.0}});
    s = p.state();
    EXPECT_EQ(s.chain.count, 6);
    for (int i = generated.count; i < 5; ++i)
        EXPECT_EQ(s.chain.slots[i].type, 0) << i;
    // Type value 1.0 is the top of the range, type 17, by the same scaling through which 0.6 gave
    // 10.
    EXPECT_EQ(s.chain.slots[5].type, 17);

    // A different seed first, because resending the current one is ignored; going back to 31337
    // then regenerates and drops the slot edits.
    p.run(p.block, {{tovik::kParamSeedHigh, tovik::seedHighValue(31337u + 1)},
                    {tovik::kParamSeedLow, tovik::seedLowValue(31337u + 1)}});
    p.run(p.block, {{tovik::kParamSeedHigh, tovik::seedHighValue(31337u)},
                    {tovik::kParamSeedLow, tovik::seedLowValue(31337u)}});
    for (int i = 0; i < 20; ++i)
        p.run(p.block);
    s = p.state();
    EXPECT_EQ(s.chain.count, generated.count) << "a generation starts from the generator's chain";
    EXPECT_EQ(std::memcmp(&s.chain, &generated, sizeof(tovik::Chain)), 0);
}

// The expected value is the input rounded through float, so with 64-bit buffers the bypassed path
// is checked at float precision; no fade is allowed even in the block that turns bypass on.
TEST(ProcessingLoop, BypassPassesTheInputExactlyFromTheFirstBlock) {
    for (int32 sampleSize : {kSample32, kSample64}) {
        Playing p(48000.0, 256, sampleSize);
        playSeed(p, 1234u);
        p.fillInput(7);
        p.run(256, {{tovik::kParamBypass, 1.0}});
        for (int32 c = 0; c < 2; ++c)
            for (int32 f = 0; f < 256; ++f)
                ASSERT_EQ(p.buffers.output(c, f),
                          static_cast<double>(static_cast<float>(p.buffers.input(c, f))))
                    << "channel " << c << " frame " << f;
    }
}

TEST(ProcessingLoop, MixFollowsTheBlockSmootherAndEndsExactlyDry) {
    Playing p(48000.0, 512);
    playSeed(p, 2024u);
    p.fillInput(3);
    // The per-block rule: 63 % of a step within 30 ms at full blocks; dry below 0.00001.
    const float coefficient = 512.0f * (1.0f / (30.0f * 0.001f * 48000.0f));
    float current = 1.0f;
    int expectedDryBlock = -1;
    for (int b = 0; b < 60 && expectedDryBlock < 0; ++b) {
        current += (0.0f - current) * coefficient;
        if (current < 0.00001f) expectedDryBlock = b;
    }
    ASSERT_GT(expectedDryBlock, 10);
    for (int b = 0; b <= expectedDryBlock; ++b) {
        // Mix 0 is sent only with the first block; each later block must still differ from the
        // input somewhere until the smoothed mix crosses the threshold, and then match it exactly.
        p.run(512, b == 0 ? std::map<int32, double>{{tovik::kParamMix, 0.0}} : std::map<int32, double>{});
        bool exact = true;
        for (int32 f = 0; f < 512 && exact; ++f)
            exact = p.buffers.output(0, f) == p.buffers.input(0, f) &&
                    p.buffers.output(1, f) == p.buffers.input(1, f);
        EXPECT_EQ(exact, b == expectedDryBlock) << "block " << b;
    }
}

TEST(ProcessingLoop, SixtyFourBitBuffersGiveTheThirtyTwoBitResults) {
    Playing narrow(48000.0, 256, kSample32), wide(48000.0, 256, kSample64);
    for (Playing* p : {&narrow, &wide}) {
        playSeed(*p, 55555u);
        p->fillInput(11);
    }
    for (int b = 0; b < 40; ++b) {
        // Block 5 sends 0.5 to parameter id 2, so that a change mid-run is compared too; both
        // processors must match bit for bit in every block.
        const std::map<int32, double> params =
            b == 5 ? std::map<int32, double>{{2, 0.5}} : std::map<int32, double>{};
        narrow.run(256, params);
        wide.run(256, params);
        for (int32 c = 0; c < 2; ++c)
            for (int32 f = 0; f < 256; ++f)
                ASSERT_EQ(wide.buffers.output(c, f), narrow.buffers.output(c, f))
                    << b << " " << c << " " << f;
    }
}

// monoIn has one input and three outputs, monoOut two inputs and one output.
TEST(ProcessingLoop, BusShapesMapChannels) {
    // Reference: stereo in, stereo out, the same signal on both inputs.
    Playing stereo(48000.0, 256, kSample32, 2, 2), monoIn(48000.0, 256, kSample32, 1, 3);
    Playing monoOut(48000.0, 256, kSample32, 2, 1);
    for (Playing* p : {&stereo, &monoIn, &monoOut})
        playSeed(*p, 8080u);
    stereo.fillInput(5);
    monoOut.fillInput(5);
    monoIn.fillInput(5);
    // The stereo processor gets its left input on both channels, which is what a mono input must
    // become.
    for (int32 f = 0; f < stereo.buffers.maxFrames; ++f)
        stereo.buffers.setInput(1, f, stereo.buffers.input(0, f));
    // A second stereo processor with distinct channels is the reference for the mono output, fed
    // the same noise as monoOut.
    Playing stereoRef(48000.0, 256, kSample32, 2, 2);
    playSeed(stereoRef, 8080u);
    stereoRef.fillInput(5);
    for (int b = 0; b < 10; ++b) {
        stereo.run(256);
        monoIn.run(256);
        monoOut.run(256);
        stereoRef.run(256);
        for (int32 f = 0; f < 256; ++f) {
            ASSERT_EQ(monoIn.buffers.output(0, f), stereo.buffers.output(0, f))
                << "mono input feeds the left";
            ASSERT_EQ(monoIn.buffers.output(1, f), stereo.buffers.output(1, f)) << "and the right";
            ASSERT_EQ(monoIn.buffers.output(2, f), 0.0) << "a third channel is silent";
            const float sum = (static_cast<float>(stereoRef.buffers.output(0, f)) +
                               static_cast<float>(stereoRef.buffers.output(1, f))) *
                              0.5f;
            ASSERT_EQ(static_cast<float>(monoOut.buffers.output(0, f)), sum)
                << "a mono output takes the average";
        }
    }
}

TEST(ProcessingLoop, LongHostBlocksRunInChunksOfTheSetupBlockSize) {
    // Setup blocks of 64 frames, so the buffers hold 256 and a 250-frame call fits.
    Playing whole(48000.0, 64), pieces(48000.0, 64);
    for (Playing* p : {&whole, &pieces}) {
        playSeed(*p, 60606u);
        p->fillInput(9);
        // A flush sets the mix to 0.3 on both, so the compared output blends dry and wet.
        p->run(0, {{tovik::kParamMix, 0.3}});
    }
    // 250 frames at once are chunks 64, 64, 64, 58 — exactly what four calls of that size give.
    whole.run(250);
    std::vector<double> expected;
    for (int32 n : {64, 64, 64, 58}) {
        const int32 start = static_cast<int32>(expected.size());
        // The long call reads its input from offset start; give the short calls the same input.
        for (int32 c = 0; c < 2; ++c)
            for (int32 f = 0; f < n; ++f)
                pieces.buffers.setInput(c, f, whole.buffers.input(c, start + f));
        pieces.run(n);
        for (int32 f = 0; f < n; ++f)
            expected.push_back(pieces.buffers.output(0, f));
    }
    for (int32 f = 0; f < 250; ++f)
        ASSERT_EQ(whole.buffers.output(0, f), expected[static_cast<size_t>(f)]) << f;
}

TEST(ProcessingLoop, FlushAppliesParametersAndReportsTheSeed) {
    Playing p;
    p.run(0, {{tovik::kParamSeedHigh, tovik::seedHighValue(0xCAFEu)},
              {tovik::kParamSeedLow, tovik::seedLowValue(0xCAFEu)},
              {tovik::kParamChaos, 0.8}});
    EXPECT_EQ(p.reportedSeed(), 0xCAFEu);
    const auto s = p.state();
    EXPECT_EQ(s.seed, 0xCAFEu);
    EXPECT_EQ(s.chaos, 0.8f);
    // The flush already generated the seed's chain, with the chaos of the same block (pass 0
    // comes before the seed's pass).
    tovik::Chain expected{};
    tovik::generateChain(expected, 0xCAFEu, 0.8f, tovik::characterProfile(1));
    EXPECT_EQ(std::memcmp(&s.chain, &expected, sizeof(expected)), 0);
}

// 7.0 and -3.0 are clamped to 1 and 0; NaN and infinity then leave those values in place, and the
// unknown id 9999 must disturb neither.
TEST(ProcessingLoop, OutOfRangeAndNonFiniteParameterValues) {
    Playing p;
    p.run(p.block, {{tovik::kParamChaos, 7.0}, {tovik::kParamMix, -3.0}});
    auto s = p.state();
    EXPECT_EQ(s.chaos, 1.0f);
    EXPECT_EQ(s.mix, 0.0f);
    p.run(p.block, {{tovik::kParamChaos, std::nan("")}, {tovik::kParamMix, INFINITY}, {9999, 1.0}});
    s = p.state();
    EXPECT_EQ(s.chaos, 1.0f) << "a non-finite value is skipped";
    EXPECT_EQ(s.mix, 0.0f);
}

TEST(ProcessingLoop, NoInputBusGivesSilence) {
    Playing p;
    playSeed(p, 1u << 20);
    p.fillInput(1);
    p.buffers.fillOutput(0.5);
    // prepare is called directly so numInputs can be set to 0 after it; the output was filled with
    // 0.5 first, so zeros show that the processor wrote silence.
    ProcessData& data = p.buffers.prepare(256);
    data.numInputs = 0;
    ASSERT_EQ(p.processor->process(data), kResultOk);
    for (int32 f = 0; f < 256; ++f)
        ASSERT_EQ(p.buffers.output(0, f), 0.0);
}

TEST(ProcessingLoop, WithoutSetupNothingIsWritten) {
    Playing p(48000.0, 256, kSample32, 2, 2, false);
    // Without start, process must fail and leave the 0.25 prefill untouched.
    p.buffers.fillOutput(0.25);
    EXPECT_EQ(p.run(64), kResultFalse);
    EXPECT_EQ(p.buffers.output(0, 0), 0.25);
}

#if defined(__x86_64__)
TEST(ProcessingLoop, TheCallersFloatingPointModeIsRestored) {
    Playing p;
    const unsigned int saved = _mm_getcsr();
    // 0x8040 covers the MXCSR flush-to-zero and denormals-are-zero bits; a block must leave each
    // mode, cleared or set, as the caller had it, and the saved mode is put back afterwards for
    // the tests that follow.
    for (unsigned int mode : {saved & ~0x8040u, saved | 0x8040u}) {
        _mm_setcsr(mode);
        p.run(p.block);
        EXPECT_EQ(_mm_getcsr(), mode);
    }
    _mm_setcsr(saved);
}
#endif

namespace {

// Host values for slot type overrides that leave every slot empty: the chain then passes its
// input through untouched.
std::map<int32, double> emptyChain() {
    // Covers slot ids 0 through 5; a host value of 0 gives type 0.
    std::map<int32, double> params;
    for (int32 s = 0; s < 6; ++s)
        params[tovik::slotTypeParamId(s)] = 0.0;
    return params;
}

} // namespace

TEST(ProcessingLoop, InputIsTamedOnTheBypassedAndThePlayingPath) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Value {
        double in;
        float out;
    };
    // Non-finite values become 0 and magnitudes beyond 32 clamp to ±32, while 31.5, -0.25 and 1e-3
    // pass unchanged.
    const Value values[] = {{std::nan(""), 0.0f}, {inf, 0.0f},   {-inf, 0.0f},    {1e30, 32.0f},
                            {-1e30, -32.0f},      {40.0, 32.0f}, {-40.0, -32.0f}, {31.5, 31.5f},
                            {-0.25, -0.25f},      {1e-3, 1e-3f}, {1e300, 32.0f},  {-1e300, -32.0f}};
    const int32 count = static_cast<int32>(std::size(values));
    for (int32 sampleSize : {kSample32, kSample64}) {
        for (bool bypassed : {true, false}) {
            Playing p(48000.0, 256, sampleSize);
            playSeed(p, 4242u);
            // An odd length, so that the wide loops and their one-sample tails both see values.
            const int32 frames = 37;
            for (int32 f = 0; f < frames; ++f)
                for (int32 c = 0; c < 2; ++c) {
                    // Values rotate with frame and channel, so frame 0 has NaN on the left and
                    // infinity on the right, and at frame 11 the right channel wraps back to NaN.
                    const double in = values[(f + c) % count].in;
                    // A 32-bit host cannot hold doubles beyond the float range: they arrive as inf.
                    p.buffers.setInput(c, f, sampleSize == kSample32 && std::fabs(in) > 1e38 ? in * inf : in);
                }
            // The bypassed case sends 1.0 to id 5; the other empties every slot, so the playing
            // path passes the tamed input.
            auto params = bypassed ? std::map<int32, double>{{5, 1.0}} : emptyChain();
            p.run(frames, params);
            for (int32 f = 0; f < frames; ++f)
                for (int32 c = 0; c < 2; ++c) {
                    const Value& v = values[(f + c) % count];
                    // For a 32-bit host ±1e300 arrive as infinity (1e300 × inf), so they expect 0
                    // rather than ±32; ±1e30 still fits a float and clamps.
                    const float expected = sampleSize == kSample32 && std::fabs(v.in) > 1e38 ? 0.0f : v.out;
                    ASSERT_EQ(p.buffers.output(c, f), static_cast<double>(expected))
                        << (bypassed ? "bypassed" : "empty chain") << " " << sampleSize << " frame " << f
                        << " channel " << c << " input " << v.in;
                }
        }
    }
}

TEST(ProcessingLoop, SilentOutputChannelsAreFlaggedWhileTailsStillSound) {
    // Bypassed: the flags follow the input exactly; a third output channel is always silent.
    Playing p(48000.0, 256, kSample32, 2, 3);
    playSeed(p, 777u);
    for (int32 f = 0; f < 256; ++f)
        for (int32 c = 0; c < 2; ++c)
            p.buffers.setInput(c, f, 0.0);
    p.run(256, {{tovik::kParamBypass, 1.0}});
    // Bit c of silenceFlags belongs to output channel c; with all-zero input every one of the
    // three bits is set.
    EXPECT_EQ(p.buffers.outputBus.silenceFlags, 0b111u);
    p.buffers.setInput(0, 200, 0.5);
    p.run(256);
    EXPECT_EQ(p.buffers.outputBus.silenceFlags, 0b110u) << "one sample is enough to be heard";
    p.buffers.setInput(0, 200, -0.0);
    p.run(256);
    EXPECT_EQ(p.buffers.outputBus.silenceFlags, 0b111u) << "a negative zero is silence too";

    // Playing a reverb: after the input stops, the tail still sounds and is not flagged.
    Playing verb(48000.0, 256);
    playSeed(verb, 99u);
    // Starting from empty slots, only slot 0 holds the reverb, so any sound after the input stops
    // comes from its tail.
    auto params = emptyChain();
    // Slot 0 becomes the reverb: large, half wet, short predelay.
    params[tovik::slotTypeParamId(0)] = tovik::moduleTypeValue(tovik::kModuleReverb);
    params[tovik::slotValueParamId(0, 0)] = 0.9;
    params[tovik::slotValueParamId(0, 3)] = 0.5;
    params[tovik::slotValueParamId(0, 4)] = 0.1;
    verb.fillInput(5);
    verb.run(256, params);
    // Twenty blocks of noise build up the tail before the input goes silent.
    for (int b = 0; b < 20; ++b)
        verb.run(256);
    EXPECT_EQ(verb.buffers.outputBus.silenceFlags, 0u);
    for (int32 f = 0; f < 256; ++f)
        for (int32 c = 0; c < 2; ++c)
            verb.buffers.setInput(c, f, 0.0);
    for (int b = 0; b < 4; ++b) {
        ProcessData& data = verb.buffers.prepare(256);
        // The input flags claim silence as a host would, yet the output must stay unflagged and
        // carry energy in each of the four tail blocks.
        verb.buffers.inputBus.silenceFlags = 0b11;
        ASSERT_EQ(verb.processor->process(data), kResultOk);
        EXPECT_EQ(verb.buffers.outputBus.silenceFlags, 0u) << "block " << b << " of the tail";
        double energy = 0.0;
        for (int32 f = 0; f < 256; ++f)
            energy += std::fabs(verb.buffers.output(0, f));
        EXPECT_GT(energy, 0.0) << "block " << b << " of the tail";
    }
}

TEST(ProcessingLoop, InPlaceBuffersGiveTheSameOutputAsSeparateOnes) {
    for (int32 inChannels : {1, 2}) {
        for (int32 sampleSize : {kSample32, kSample64}) {
            Playing separate(48000.0, 128, sampleSize, inChannels, 2),
                shared(48000.0, 128, sampleSize, inChannels, 2);
            // This buffer set, built with its last argument true, drives shared's processor in
            // place of shared's own buffers.
            tovik::host::ProcessBuffers inPlace(inChannels, 2, 128, sampleSize, true);
            for (Playing* p : {&separate, &shared}) {
                playSeed(*p, 31337u);
                // Both processors get the same seed and a half mix through a flush before the
                // compared blocks.
                p->run(0, {{tovik::kParamMix, 0.5}});
            }
            for (int b = 0; b < 8; ++b) {
                // Each block gets new noise, seed b + 1, copied into the in-place set so that both
                // processors see the same input.
                separate.fillInput(static_cast<uint32_t>(b + 1));
                for (int32 c = 0; c < inChannels; ++c)
                    for (int32 f = 0; f < 128; ++f)
                        inPlace.setInput(c, f, separate.buffers.input(c, f));
                separate.run(128);
                ASSERT_EQ(shared.processor->process(inPlace.prepare(128)), kResultOk);
                for (int32 c = 0; c < 2; ++c)
                    for (int32 f = 0; f < 128; ++f)
                        ASSERT_EQ(inPlace.output(c, f), separate.buffers.output(c, f))
                            << inChannels << " in, " << sampleSize << ", block " << b << " channel " << c
                            << " frame " << f;
            }
        }
    }
}
