// The shared building blocks: smoother, filters, delay line, guards and the generator.

#include "engine/Blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovik {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Any value beyond ±4, infinities included, lands on ±4, and NaN becomes 0.
TEST(Clamp4, GuardsNanAndLimitsToFour) {
    const struct {
        float in, out;
    } cases[] = {{0.5f, 0.5f},    {-3.99f, -3.99f}, {4.0f, 4.0f},   {4.5f, 4.0f},
                 {-1e30f, -4.0f}, {kInf, 4.0f},     {-kInf, -4.0f}, {kNan, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(clamp4(c.in), c.out) << c.in;
}

TEST(Clamp4, BlockAndLaneFormsMatchTheScalarGuard) {
    // The list includes -0.0, a value just over 4, a subnormal and NaN. The signbit check below
    // requires -0.0 to keep its sign in the block form.
    float values[] = {0.5f, -0.0f, 4.0f, 4.0001f, -4.5f, kInf, -kInf, kNan, 1e-40f, -3.0f, 7.0f};
    constexpr int count = static_cast<int>(sizeof values / sizeof values[0]);
    float block[count];
    std::copy(values, values + count, block);
    clamp4Block(block, count);
    for (int i = 0; i < count; ++i) {
        const float expected = clamp4(values[i]);
        // The two lanes get the values in forward and reverse order, so each lane sees every
        // value.
        const Lanes pair = clamp4(lanes(values[i], values[count - 1 - i]));
        EXPECT_EQ(std::signbit(block[i]), std::signbit(expected)) << values[i];
        EXPECT_EQ(block[i], expected) << values[i];
        EXPECT_EQ(pair[0], expected) << values[i];
        EXPECT_EQ(pair[1], clamp4(values[count - 1 - i])) << values[count - 1 - i];
    }
}

TEST(Xorshift, FollowsTheThirteenSeventeenFiveSequence) {
    uint32_t s = 1;
    // From seed 1: s ^= s << 13 gives 8193, s >> 17 is 0 so s stays 8193, and s ^= s << 5 gives
    // 8193 ^ 262176 = 270369. The result is both returned and stored back in s.
    EXPECT_EQ(xorshiftNext(s), 270369u);
    EXPECT_EQ(s, 270369u);
    EXPECT_EQ(xorshiftNext(s), 67634689u);
    // These expectations fit two readings. The unit form takes the low 24 bits over 2^24, and
    // 0x7F000000 has none of them set, giving 0. The signed form reads the word as a signed 32-bit
    // value over 2^31.
    EXPECT_FLOAT_EQ(xorshiftUnit(0xFFFFFFFFu), 16777215.0f / 16777216.0f);
    EXPECT_EQ(xorshiftUnit(0x7F000000u), 0.0f);
    EXPECT_EQ(xorshiftSigned(0x80000000u), -1.0f);
    EXPECT_EQ(xorshiftSigned(0x40000000u), 0.5f);
}

// advancePhase jumps whole binades at once; it must land on the very frames and bits of adding
// the increment frame by frame, across binade edges, from zero, near ties and up to either limit.
TEST(AdvancePhase, MatchesTheFrameByFrameSumBitForBit) {
    const struct {
        float phase, inc, limit;
        int frames;
    } cases[] = {
        {0.0f, 1.0f / 48000.0f, 1.0f, 100000},
        {0.0f, 6.0f * 0.55f / 48000.0f, 1.0f, 20000},
        {0.37f, 0.25f * 0.05f / 44100.0f, 1.0f, 512},
        {0.999f, 12.0f / 96000.0f, 1.0f, 512},
        {1e-7f, 0.3f, 1.0f, 10},
        {0.0f, 2.0f / 48000.0f, 0.5f, 30000},
        {0.25f, 0x1p-20f + 0x1p-26f, 0.5f, 5000},
        {0.5f - 3.0f * 0x1p-25f, 0x1p-20f + 0x1p-25f, 1.0f, 4000},
        {0.5f, 0x1p-25f * 3.0f, 1.0f, 4000},
        {0.0f, 0.5f, 1.0f, 8},
        {0.1f, 1e-9f, 1.0f, 300},
    };
    for (const auto& c : cases) {
        // The model adds the increment one frame at a time and stops after the frame that reaches
        // the limit, counting that frame. For example, 0 + 0.5 reaches 1.0 on the second frame, so
        // 2 frames are taken, not 8.
        float expected = c.phase;
        int expectedTaken = 0;
        while (expectedTaken < c.frames) {
            expected += c.inc;
            ++expectedTaken;
            if (expected >= c.limit) break;
        }
        float phase = c.phase;
        // advancePhase must return the number of frames it consumed and leave phase exactly where
        // the loop above left it.
        const int taken = advancePhase(phase, c.inc, c.frames, c.limit);
        EXPECT_EQ(taken, expectedTaken) << c.phase << " + " << c.inc;
        EXPECT_EQ(phase, expected) << c.phase << " + " << c.inc;
    }
}

TEST(Smoother, CoefficientFollowsTimeAndRateWithFallbacks) {
    Smoother s;
    s.init(48000.0, 15.0, 0.25f);
    // 48000 Hz times 15 ms is 720 frames, so the coefficient is 2π / 720.
    EXPECT_FLOAT_EQ(s.coefficient, static_cast<float>(6.283185307179586 / 720.0));
    EXPECT_EQ(s.current, 0.25f);
    EXPECT_EQ(s.target, 0.25f);
    const struct {
        double rate, ms;
        float coefficient;
    } fallbacks[] = {{0.0, 15.0, 1.0f},
                     {-1.0, 15.0, 1.0f},
                     {48000.0, 0.0, 1.0f},
                     {48000.0, -5.0, 1.0f},
                     {48000.0, 0.01, 1.0f} /* would exceed 1 */};
    for (const auto& f : fallbacks) {
        s.init(f.rate, f.ms, 0.0f);
        EXPECT_EQ(s.coefficient, f.coefficient) << f.rate << " Hz, " << f.ms << " ms";
    }
}

TEST(Smoother, GlidesTowardTheTargetAndJumpsWhenImmediate) {
    Smoother s;
    // 100 ms at 1000 Hz is 100 frames, a coefficient of about 0.063. After 200 ticks the remaining
    // gap is far below 1e-3, and every tick must rise without overshooting.
    s.init(1000.0, 100.0, 0.0f);
    s.set(1.0f, false);
    EXPECT_EQ(s.current, 0.0f);
    float previous = 0.0f;
    for (int i = 0; i < 200; ++i) {
        s.tick();
        EXPECT_GT(s.current, previous);
        EXPECT_LE(s.current, 1.0f);
        previous = s.current;
    }
    EXPECT_NEAR(s.current, 1.0f, 1e-3f);
    s.set(-2.0f, true);
    EXPECT_EQ(s.current, -2.0f);
}

TEST(OnePole, CutoffIsGuardedAndLimitedBelowNyquist) {
    OnePole f;
    f.setCutoff(4000.0f, 48000.0);
    EXPECT_EQ(f.cutoff, 4000.0f);
    EXPECT_FLOAT_EQ(f.coefficient, 1.0f - std::exp(-kTwoPi * 4000.0f / 48000.0f));
    f.setCutoff(kNan, 48000.0);
    // A NaN cutoff falls back to 1 Hz.
    EXPECT_FLOAT_EQ(f.coefficient, 1.0f - std::exp(-kTwoPi * 1.0f / 48000.0f));
    f.setCutoff(1e9f, 48000.0);
    // A huge cutoff is held at 0.49 of the sample rate.
    EXPECT_FLOAT_EQ(f.coefficient, 1.0f - std::exp(-kTwoPi * 0.49f));
    f.setCutoff(1000.0f, 0.0);
    // A zero sample rate gives coefficient 1, so the filter passes its input straight through.
    EXPECT_EQ(f.coefficient, 1.0f);
    // A unit step settles at 1.
    f.setCutoff(1000.0f, 48000.0);
    float y = 0.0f;
    for (int i = 0; i < 2000; ++i)
        y = f.tick(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
}

TEST(DcBlocker, PoleFromRateWithLimitsAndConstantInputDecays) {
    DcBlocker d;
    EXPECT_EQ(d.pole, 0.995f);
    d.setSampleRate(0.0);
    // A zero rate is treated as 44100 Hz with pole 1 - 20π / rate. At 100 Hz that formula would
    // give about 0.37, so the pole is floored at 0.9. At 1e9 Hz it is capped at 0.99999.
    EXPECT_EQ(d.pole, 1.0f - 62.831856f / 44100.0f);
    d.setSampleRate(100.0);
    EXPECT_EQ(d.pole, 0.9f);
    d.setSampleRate(1e9);
    EXPECT_EQ(d.pole, 0.99999f);
    d.setSampleRate(48000.0);
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i)
        y = d.tick(0.7f);
    EXPECT_NEAR(y, 0.0f, 1e-4f);
}

TEST(DelayLine, SizeFromRateAndSecondsWithAFloorOfEight) {
    DelayLine line;
    line.allocate(48000.0, 0.5);
    // The size is rate × seconds plus 8. For example, 48000 × 0.5 = 24000 gives 24008. At 10 Hz,
    // 0.5 of a frame adds nothing beyond the floor of 8.
    EXPECT_EQ(line.size, 24008);
    line.allocate(44100.0, 0.02);
    EXPECT_EQ(line.size, 8 + 882);
    line.allocate(10.0, 0.05);
    EXPECT_EQ(line.size, 8);
}

TEST(DelayLine, DistanceOneIsThePreviousWriteAndShortDistancesClampToIt) {
    DelayLine line;
    line.allocate(1000.0, 0.1);
    for (int i = 1; i <= 50; ++i)
        line.write(0.01f * static_cast<float>(i));
    // The last three writes were 0.50, 0.49 and 0.48, at distances 1, 2 and 3.
    EXPECT_FLOAT_EQ(line.read(1.0f), 0.50f);
    EXPECT_FLOAT_EQ(line.read(3.0f), 0.48f);
    EXPECT_EQ(line.read(0.2f), line.read(1.0f));
    EXPECT_EQ(line.read(-7.0f), line.read(1.0f));
    EXPECT_EQ(line.read(kNan), line.read(1.0f));
    // Catmull-Rom reproduces a straight line exactly between samples.
    EXPECT_NEAR(line.read(2.25f), 0.4875f, 1e-6f);
}

TEST(DelayLine, LongDistancesReturnTheOldestInterpolatableSample) {
    DelayLine line;
    // 100 × 0.1 = 10 frames plus 8 gives 18.
    line.allocate(100.0, 0.1); // 18 frames
    for (int i = 1; i <= 40; ++i)
        line.write(0.01f * static_cast<float>(i));
    const float oldest = line.read(static_cast<float>(line.size - 2));
    // Write i sits at distance 41 - i. So distance size - 2 = 16 holds write 25, which is 40 - (18
    // - 3).
    EXPECT_EQ(oldest, 0.01f * static_cast<float>(40 - (line.size - 3)));
    EXPECT_EQ(line.read(1e9f), oldest);
    EXPECT_EQ(line.read(kInf), oldest);
}

TEST(DelayLine, WritesAreGuardedButTheUnguardedWriteStoresAsIs) {
    DelayLine line;
    line.allocate(1000.0, 0.01);
    line.write(kNan);
    // A NaN written through write() is stored as 0, and 9 is stored clamped to 4.
    EXPECT_EQ(line.read(1.0f), 0.0f);
    line.write(9.0f);
    EXPECT_EQ(line.read(1.0f), 4.0f);
    line.writeUnguarded(9.0f);
    EXPECT_EQ(line.read(1.0f), 9.0f);
    line.clear();
    EXPECT_EQ(line.writePos, 0);
    for (int d = 1; d < line.size - 2; ++d)
        EXPECT_EQ(line.read(static_cast<float>(d)), 0.0f);
}

TEST(Guards, LimitToAndTruncToIntAreDefinedForEveryFloat) {
    EXPECT_EQ(limitTo(kNan, 0.25f, 12.0f), 0.25f);
    EXPECT_EQ(limitTo(30.0f, 0.25f, 12.0f), 12.0f);
    EXPECT_EQ(limitTo(-kInf, 0.25f, 12.0f), 0.25f);
    EXPECT_EQ(limitTo(3.0f, 0.25f, 12.0f), 3.0f);
    EXPECT_EQ(truncToInt(2.9f), 2);
    EXPECT_EQ(truncToInt(-2.9f), -2);
    EXPECT_EQ(truncToInt(kNan), 0);
    // Out-of-range values and infinities saturate at the int limits, and NaN gives 0.
    EXPECT_EQ(truncToInt(1e30f), 2147483647);
    EXPECT_EQ(truncToInt(-kInf), -2147483647 - 1);
}

} // namespace
} // namespace tovik
