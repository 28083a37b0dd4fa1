// Delay, tape stop and reverse behaviours.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tovik {
namespace {

using test::SlotValues;
using test::Stereo;

// A state prepared at the given sample rate for blocks of up to 512 frames.
std::unique_ptr<ModuleState> prepared(double rate = 48000.0) {
    auto state = std::make_unique<ModuleState>();
    state->prepare(rate, 512);
    return state;
}

// Index of the largest magnitude from `from` on; the strict comparison keeps the earliest of equal
// peaks, and `from` comes back if nothing follows.
int peakIndex(const std::vector<float>& x, int from) {
    int best = from;
    for (int n = from; n < static_cast<int>(x.size()); ++n)
        if (std::fabs(x[static_cast<size_t>(n)]) > std::fabs(x[static_cast<size_t>(best)])) best = n;
    return best;
}

// Each case derives the expected echo frames from the plain time in ms: for example 8 ms at 48 kHz
// is 384 frames on the left and, with spread 1, 768 on the right.
TEST(Delay, EchoesArriveAfterTimeOnTheLeftAndTimeTimesOnePlusSpreadOnTheRight) {
    const struct {
        float time, spread; // normalized
        double rate;
    } cases[] = {{0.0f, 0.0f, 48000.0},
                 {0.0f, 1.0f, 48000.0},
                 {0.5f, 0.5f, 48000.0},
                 {0.3f, 0.25f, 44100.0},
                 {0.2f, 1.0f, 192000.0}};
    for (const auto& c : cases) {
        auto state = prepared(c.rate);
        SlotValues v = test::defaultValues(kModuleDelay);
        v[0] = c.time;
        v[1] = 0.0f; // FB
        v[2] = 1.0f; // TONE 14 kHz: the echo keeps its peak
        v[3] = 1.0f; // MIX
        v[4] = c.spread;
        state->applyParameters(kModuleDelay, v.data(), true);
        const float ms = toPlain(paramDescriptor(kModuleDelay, 0), c.time);
        const double frames = ms * 0.001 * c.rate;
        const double framesRight = frames * (1.0 + c.spread);
        // 2000 spare frames leave room for the right echo and the filter's ring.
        Stereo io = test::silence(static_cast<int>(framesRight) + 2000);
        io.left[100] = 1.0f;
        io.right[100] = 1.0f;
        test::runModule(*state, kModuleDelay, v, io, 512);
        // The search starts after the impulse so the input frame itself is never taken as the
        // echo.
        EXPECT_NEAR(peakIndex(io.left, 101), 100 + frames, 1.0)
            << "time " << c.time << " spread " << c.spread;
        EXPECT_NEAR(peakIndex(io.right, 101), 100 + framesRight, 1.0)
            << "time " << c.time << " spread " << c.spread;
    }
}

TEST(Delay, FeedbackZeroGivesOneEcho) {
    auto state = prepared();
    SlotValues v = test::defaultValues(kModuleDelay);
    // With feedback 0 a second echo would arrive at frame 768, inside the checked range.
    v[0] = 0.0f; // 8 ms = 384 frames
    v[1] = 0.0f;
    v[3] = 1.0f;
    state->applyParameters(kModuleDelay, v.data(), true);
    Stereo io = test::silence(2000);
    io.left[0] = 1.0f;
    test::runModule(*state, kModuleDelay, v, io, 512);
    float second = 0.0f;
    // The range starts 300 frames past the echo so the echo's own filtered tail is not counted.
    for (int n = 384 + 300; n < 2000; ++n)
        second = std::max(second, std::fabs(io.left[static_cast<size_t>(n)]));
    EXPECT_GT(std::fabs(io.left[384]), 0.1f); // one echo, darkened by the tone filter
    EXPECT_LT(second, 1e-3f);
}

TEST(TapeStop, StartsWithASpinUpFromTheLiveSignalAfterAReset) {
    auto state = prepared();
    TapeStopState& tape = state->time.tapeStop;
    tape.rate.set(2.0f, true); // 24000-frame half cycles
    tape.depth.set(1.0f, true);
    Stereo first = test::noise(36000, 0.5f);
    // 36000 frames run past the first 24000-frame half cycle.
    test::processOnly(*state, kModuleTapeStop, first, 512);
    ASSERT_EQ(tape.direction, 1) << "the tape should be slowing down by now";

    // After reset the direction is 0 again and the first output frame equals the input.
    state->reset();
    const Stereo input = test::sine(2400, 220.0, 48000.0, 0.5f);
    Stereo io = input;
    test::processOnly(*state, kModuleTapeStop, io, 512);
    EXPECT_EQ(tape.direction, 0);
    EXPECT_EQ(io.left[0], input.left[0]);
    // Early in the spin-up the output is mostly dry: weight 1 - phase on the input.
    double err = 0.0;
    for (int n = 0; n < 2400; ++n)
        err = std::max(err, double(std::fabs(io.left[size_t(n)] - input.left[size_t(n)])));
    EXPECT_LT(err, 0.12);
    // The head starts one frame behind and falls back by 1 - phase frames per frame:
    // 1 + sum over 2400 frames of (1 - n / 24000).
    EXPECT_NEAR(tape.distance, 1.0f + 2400.0f - 2400.0f * 2401.0f / 48000.0f, 1.0f);
}

// With depth 0 the tape stop must pass a full second of noise within 1e-6.
TEST(TapeStop, DepthZeroLeavesTheSignal) {
    auto state = prepared();
    state->time.tapeStop.rate.set(3.0f, true);
    state->time.tapeStop.depth.set(0.0f, true);
    const Stereo input = test::noise(48000, 0.7f);
    Stereo io = input;
    test::processOnly(*state, kModuleTapeStop, io, 512);
    for (int n = 0; n < io.frames(); ++n)
        ASSERT_NEAR(io.left[size_t(n)], input.left[size_t(n)], 1e-6f) << n;
}

// SIZE 0 is 60 ms, 2880 frames at 48 kHz: the first segment passes dry, the second plays the first
// backwards in both channels (frame 2880 + j holds input 2879 - j), and the third is dry again.
TEST(Reverse, RecordsASegmentDryThenPlaysItBackwards) {
    auto state = prepared();
    SlotValues v = test::filledValues(0.0f); // SIZE 60 ms, FEED 0
    v[1] = 1.0f;                             // MIX
    state->applyParameters(kModuleReverse, v.data(), true);
    EXPECT_EQ(state->time.reverse.segmentLength, 2880);
    const Stereo input = test::ramp(3 * 2880 + 100);
    Stereo io = input;
    test::runModule(*state, kModuleReverse, v, io, 512);
    for (int n = 0; n < 2880; ++n)
        ASSERT_EQ(io.left[size_t(n)], input.left[size_t(n)]) << n;
    for (int j = 0; j < 2880; ++j) {
        ASSERT_EQ(io.left[size_t(2880 + j)], input.left[size_t(2879 - j)]) << j;
        ASSERT_EQ(io.right[size_t(2880 + j)], input.right[size_t(2879 - j)]) << j;
    }
    for (int n = 2 * 2880; n < 3 * 2880; ++n)
        ASSERT_EQ(io.left[size_t(n)], input.left[size_t(n)]) << n;
}

// On a constant 0.5 input, feed 0 keeps each backward pass at 0.5, while feed 1 adds the previous
// pass: 1.0 on the second, 1.5 on the third; the samples read lie 100 frames into the fourth and
// sixth segments.
TEST(Reverse, FeedLaysEachSegmentOverThePreviousOne) {
    const struct {
        float feed;
        float secondPass, thirdPass;
    } cases[] = {{0.0f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.5f}};
    for (const auto& c : cases) {
        auto state = prepared();
        SlotValues v = test::filledValues(0.0f);
        v[1] = 1.0f;
        v[2] = c.feed;
        state->applyParameters(kModuleReverse, v.data(), true);
        Stereo io = test::constant(6 * 2880, 0.5f);
        test::runModule(*state, kModuleReverse, v, io, 512);
        EXPECT_FLOAT_EQ(io.left[size_t(3 * 2880 + 100)], c.secondPass) << "feed " << c.feed;
        EXPECT_FLOAT_EQ(io.left[size_t(5 * 2880 + 100)], c.thirdPass) << "feed " << c.feed;
    }
}

// The cases match 60 ms at size 0 and 1200 ms at size 1: 2880 and 57600 frames at 48 kHz, 9600 at
// 8 kHz, 2646 at 44.1 kHz.
TEST(Reverse, SegmentLengthFollowsSizeWithinTheBuffer) {
    const struct {
        double rate;
        float size; // normalized
        int frames;
    } cases[] = {{48000.0, 0.0f, 2880}, {48000.0, 1.0f, 57600}, {8000.0, 1.0f, 9600}, {44100.0, 0.0f, 2646}};
    for (const auto& c : cases) {
        auto state = prepared(c.rate);
        SlotValues v = test::defaultValues(kModuleReverse);
        v[0] = c.size;
        state->applyParameters(kModuleReverse, v.data(), false);
        EXPECT_EQ(state->time.reverse.segmentLength, c.frames) << c.rate << " " << c.size;
    }
}

} // namespace
} // namespace tovik
