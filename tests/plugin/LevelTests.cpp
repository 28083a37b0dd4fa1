// Level through the loaded bundle: the ceiling on the loudest sound a character draws, the
// output back to the plain mix bit for bit once Level is off again, and bypass left exact.

#include "Playing.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::test::Playing;

namespace {

constexpr double kCeiling = 0.96605f; // -0.3 dBFS, as the float it is held in
constexpr double kDestructive = tovik::characterValue(tovik::kCharacterDestroy);

// A full-scale 100 Hz square wave: one period per 480-frame block, the same every block.
void fillSquare(Playing& p) {
    for (int32 c = 0; c < 2; ++c)
        for (int32 f = 0; f < p.buffers.maxFrames; ++f)
            p.buffers.setInput(c, f, f < 240 ? 1.0 : -1.0);
}

// Sets the character and the seed, with Level as given, and plays past the crossfade.
void playSound(Playing& p, uint32_t seed, bool level) {
    p.run(p.block, {{tovik::kParamCharacter, kDestructive}});
    p.run(p.block, {{tovik::kParamSeedHigh, tovik::seedHighValue(seed)},
                    {tovik::kParamSeedLow, tovik::seedLowValue(seed)},
                    {tovik::kParamLevel, level ? 1.0 : 0.0}});
    for (int32 played = 0; played < static_cast<int32>(p.rate * 0.1); played += p.block)
        p.run(p.block);
}

double largestOutput(Playing& p, int blocks) {
    double peak = 0.0;
    for (int b = 0; b < blocks; ++b) {
        p.run(p.block);
        for (int32 c = 0; c < 2; ++c)
            for (int32 f = 0; f < p.block; ++f)
                peak = std::fmax(peak, std::fabs(p.buffers.output(c, f)));
    }
    return peak;
}

TEST(LevelPlaying, CeilingHoldsOnAFullScaleSquareThroughTheLoudestDestructiveDraw) {
    // The loudest of a few dozen draws, by its peak on the square wave with Level off.
    uint32_t loudest = 0;
    double loudestPeak = 0.0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        Playing p(48000.0, 480);
        fillSquare(p);
        playSound(p, seed * 7919u, false);
        const double peak = largestOutput(p, 20);
        if (peak > loudestPeak) {
            loudestPeak = peak;
            loudest = seed * 7919u;
        }
    }
    ASSERT_GT(loudestPeak, 1.5) << "the draw goes well over full scale without Level";

    for (int32 sampleSize : {kSample32, kSample64}) {
        Playing p(48000.0, 480, sampleSize);
        fillSquare(p);
        playSound(p, loudest, true);
        EXPECT_LE(largestOutput(p, 300), kCeiling) << "three seconds, from the first block after the fade-in";
    }
}

// Turned off, Level ramps out and the output is again exactly the one of a processor that never
// had it on. Bypass passes the input exactly with Level on.
TEST(LevelPlaying, OffIsThePlainMixAgainAndBypassStaysExact) {
    Playing plain(48000.0, 512), levelled(48000.0, 512);
    for (Playing* p : {&plain, &levelled}) {
        p->fillInput(21, 0.9f);
        playSound(*p, 4242u, false);
    }
    levelled.run(512, {{tovik::kParamLevel, 1.0}});
    plain.run(512);
    bool differed = false;
    for (int b = 0; b < 40; ++b) {
        const bool off = b == 20;
        levelled.run(512,
                     off ? std::map<int32, double>{{tovik::kParamLevel, 0.0}} : std::map<int32, double>{});
        plain.run(512);
        bool same = true;
        for (int32 c = 0; c < 2; ++c)
            for (int32 f = 0; f < 512; ++f)
                same = same && levelled.buffers.output(c, f) == plain.buffers.output(c, f);
        if (b < 20) differed = differed || !same;
        if (b >= 30) {
            EXPECT_TRUE(same) << "block " << b << ", 10 blocks after Level went off";
        }
    }
    EXPECT_TRUE(differed) << "Level on changed the sound";

    levelled.run(512, {{tovik::kParamLevel, 1.0}, {tovik::kParamBypass, 1.0}});
    for (int32 c = 0; c < 2; ++c)
        for (int32 f = 0; f < 512; ++f)
            ASSERT_EQ(levelled.buffers.output(c, f),
                      static_cast<double>(static_cast<float>(levelled.buffers.input(c, f))));
}

} // namespace
