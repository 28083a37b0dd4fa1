// The morph between the playing chain A and a target B: the ends are the sounds themselves, a
// sweep between them does not click and keeps the loudness of the two, changes while B is heard
// pass through a dip, and none of it allocates.

#include "EngineTestSupport.h"
#include "engine/Engine.h"
#include "measure/AllocCounter.h"
#include "model/Generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace tovik;
using tovik::test::Stereo;

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

Chain drawnChain(uint32_t seed, int32_t character, float chaos = 0.5f) {
    Chain chain{};
    generateChain(chain, seed, chaos, characterProfile(character));
    return chain;
}

std::unique_ptr<Engine> engineWith(const Chain& chain) {
    auto engine = std::make_unique<Engine>();
    engine->prepare(kRate, kBlock);
    engine->loadChain(chain);
    return engine;
}

// A steady input: noise under a chord of three partials, the same on every call. Broadband, so
// that a comb or a filter between two settings is not judged by where three partials fall.
Stereo steadyInput(int frames) {
    Stereo s = test::noise(frames, 0.15f);
    for (int n = 0; n < frames; ++n) {
        const double t = n / kRate;
        const float x = static_cast<float>(0.25 * std::sin(6.283185307179586 * 110.0 * t) +
                                           0.15 * std::sin(6.283185307179586 * 277.0 * t) +
                                           0.1 * std::sin(6.283185307179586 * 659.0 * t));
        s.left[static_cast<size_t>(n)] += x;
        s.right[static_cast<size_t>(n)] += 0.9f * x;
    }
    return s;
}

// Runs the input through in blocks; before each block, step(engine, firstFrame) may change it.
template <typename Step> Stereo render(Engine& engine, const Stereo& input, Step step) {
    Stereo out = input;
    for (int p = 0; p < out.frames(); p += kBlock) {
        const int n = std::min(kBlock, out.frames() - p);
        step(engine, p);
        engine.processBlock(out.left.data() + p, out.right.data() + p, n);
    }
    return out;
}

Stereo render(Engine& engine, const Stereo& input) {
    return render(engine, input, [](Engine&, int) {});
}

float largestStep(const Stereo& s, int from = 1, int to = -1) {
    float step = 0.0f;
    for (int n = std::max(from, 1); n < (to < 0 ? s.frames() : to); ++n) {
        const auto i = static_cast<size_t>(n);
        step = std::max({step, std::fabs(s.left[i] - s.left[i - 1]), std::fabs(s.right[i] - s.right[i - 1])});
    }
    return step;
}

double rmsDb(const Stereo& s, int from, int to) {
    double sum = 0.0;
    for (int n = from; n < to; ++n) {
        const auto i = static_cast<size_t>(n);
        sum += double(s.left[i]) * s.left[i] + double(s.right[i]) * s.right[i];
    }
    return 10.0 * std::log10(std::max(sum / (2.0 * (to - from)), 1e-20));
}

bool identical(const Stereo& a, const Stereo& b) {
    return a.left == b.left && a.right == b.right;
}

} // namespace

TEST(Morph, TheEndsAreTheSoundsThemselves) {
    const Stereo input = steadyInput(static_cast<int>(kRate));
    for (int32_t character = 0; character < kCharacterCount; ++character) {
        for (uint32_t seed : {11u, 4242u}) {
            SCOPED_TRACE(::testing::Message() << "character " << character << " seed " << seed);
            const Chain a = drawnChain(seed, character);
            const Chain b = drawnChain(seed + 1000u, (character + 2) % kCharacterCount);

            auto alone = engineWith(a);
            const Stereo aAlone = render(*alone, input);
            // At 0, a target changes nothing, also when A is drawn anew on the way.
            auto atZero = engineWith(a);
            atZero->setMorphTarget(b);
            const auto redraw = [&](Engine& e, int p) {
                if (p == 8192) e.requestGeneration(seed + 7u, 0.5f, characterProfile(character), 0);
            };
            auto alone2 = engineWith(a);
            EXPECT_TRUE(identical(render(*atZero, input, redraw), render(*alone2, input, redraw)));
            EXPECT_FALSE(atZero->morphEngaged());

            auto bAlone = engineWith(b);
            const Stereo bOnly = render(*bAlone, input);
            auto atOne = engineWith(a);
            atOne->loadMorphTarget(b);
            atOne->setMorphImmediately(1.0f);
            EXPECT_TRUE(identical(render(*atOne, input), bOnly));
            EXPECT_FALSE(identical(aAlone, bOnly));
        }
    }
}

TEST(Morph, ASweepDoesNotClickAndHalfWayKeepsTheLoudnessOfBoth) {
    const int frames = static_cast<int>(1.5 * kRate);
    const Stereo input = steadyInput(frames);
    const int settle = static_cast<int>(0.25 * kRate);
    int same = 0;
    for (int pair = 0; pair < 60; ++pair) {
        const int32_t ca = pair % kCharacterCount;
        const int32_t cb = (pair / kCharacterCount) % kCharacterCount;
        const uint32_t seed = 7u + 131u * static_cast<uint32_t>(pair);
        SCOPED_TRACE(::testing::Message() << "pair " << pair << " characters " << ca << "/" << cb);
        const Chain a = drawnChain(seed, ca);
        Chain b = drawnChain(seed ^ 0x5bd1e995u, cb);
        // Ten more rows hold the same modules with other values, so that glides are covered. The
        // loudness between two settings of one module is that module's own (a comb between two
        // tunings rings less than either), so only the click bar holds there.
        const bool glide = pair >= 50;
        if (glide) {
            b = a;
            uint32_t x = seed;
            for (int s = 0; s < b.count; ++s)
                for (int k = 0; k < kSlotValues; ++k) {
                    x = x * 1664525u + 1013904223u;
                    const ParamDescriptor d = paramDescriptor(b.slots[s].type, k);
                    b.slots[s].values[k] =
                        d.randLo + (d.randHi - d.randLo) * static_cast<float>(x >> 8) / 16777216.0f;
                }
            ++same;
        }

        auto ea = engineWith(a);
        const Stereo aOut = render(*ea, input);
        auto eb = engineWith(b);
        const Stereo bOut = render(*eb, input);

        auto sweep = engineWith(a);
        sweep->setMorphTarget(b);
        const int start = settle;
        const Stereo swept = render(*sweep, input, [&](Engine& e, int p) {
            e.setMorph(std::clamp(static_cast<float>(p - start) / static_cast<float>(kRate), 0.0f, 1.0f));
        });
        // A click is a step beyond those of the sounds the sweep passes through: A, B and what
        // stands between them held still (where a distortion may now drive a reversed echo).
        float own = std::max(largestStep(aOut, settle), largestStep(bOut, settle));
        Stereo halfOut;
        for (float position : {0.25f, 0.5f, 0.75f}) {
            auto held = engineWith(a);
            held->loadMorphTarget(b);
            held->setMorphImmediately(position);
            const Stereo heldOut = render(*held, input);
            own = std::max(own, largestStep(heldOut, settle));
            if (position == 0.5f) halfOut = heldOut;
        }
        EXPECT_LE(largestStep(swept, settle), 1.5f * own);

        const double mean = 0.5 * (rmsDb(aOut, settle, frames) + rmsDb(bOut, settle, frames));
        if (!glide) {
            EXPECT_NEAR(rmsDb(halfOut, settle, frames), mean, 3.0);
        }
    }
    EXPECT_EQ(same, 10);
}

TEST(Morph, ChangesWhileBIsHeardPassThroughADipWithoutAClick) {
    const int frames = static_cast<int>(1.2 * kRate);
    const Stereo input = steadyInput(frames);
    for (float position : {0.3f, 0.5f, 1.0f}) {
        for (int32_t character = 0; character < kCharacterCount; ++character) {
            SCOPED_TRACE(::testing::Message() << "position " << position << " character " << character);
            const Chain a = drawnChain(90u + static_cast<uint32_t>(character), character);
            const Chain b = drawnChain(190u + static_cast<uint32_t>(character), character);
            const Chain b2 = drawnChain(290u + static_cast<uint32_t>(character), (character + 1) % 5);
            float own = 0.0f;
            for (const Chain& c : {a, b, b2, drawnChain(77u, character)}) {
                auto e = engineWith(c);
                own = std::max(own, largestStep(render(*e, input), 2048));
            }
            auto e = engineWith(a);
            e->loadMorphTarget(b);
            e->setMorphImmediately(position);
            int changes = 0;
            const Stereo out = render(*e, input, [&](Engine& engine, int p) {
                if (p == 16384) {
                    engine.setMorphTarget(b2);
                    ++changes;
                }
                if (p == 32768) {
                    engine.requestGeneration(77u, 0.5f, characterProfile(character), 0);
                    ++changes;
                }
            });
            EXPECT_EQ(changes, 2);
            // From each change until the new chain is fully back in (40 ms down, 40 ms up).
            const int dip = static_cast<int>(0.085 * kRate);
            EXPECT_LE(largestStep(out, 16384, 16384 + dip), 1.5f * own);
            EXPECT_LE(largestStep(out, 32768, 32768 + dip), 1.5f * own);
            EXPECT_FALSE(e->targetPending);
            EXPECT_FALSE(e->crossfadePending);
            EXPECT_EQ(std::memcmp(&e->morphTargetChain(), &b2, sizeof(Chain)), 0);
        }
    }
}

TEST(Morph, BackAtZeroThePlainPathTakesOverAndTheTargetStaysReady) {
    const Chain a = drawnChain(5u, kCharacterSpace);
    const Chain b = drawnChain(6u, kCharacterDestroy);
    auto e = engineWith(a);
    e->setMorphTarget(b);
    Stereo block = steadyInput(kBlock);
    e->setMorph(0.6f);
    for (int i = 0; i < 40; ++i)
        e->processBlock(block.left.data(), block.right.data(), kBlock);
    EXPECT_TRUE(e->morphEngaged());
    EXPECT_FLOAT_EQ(e->morphPosition, 0.6f);
    e->setMorph(0.0f);
    // The glide back, then a quarter second for the modules' values to come to rest.
    for (int i = 0; i < 40; ++i)
        e->processBlock(block.left.data(), block.right.data(), kBlock);
    EXPECT_TRUE(e->morphEngaged());
    for (int i = 0; i < 40; ++i)
        e->processBlock(block.left.data(), block.right.data(), kBlock);
    EXPECT_FALSE(e->morphEngaged());
    EXPECT_TRUE(e->hasMorphTarget());
    // Without a target, a position does nothing.
    auto lone = engineWith(a);
    lone->setMorph(1.0f);
    lone->processBlock(block.left.data(), block.right.data(), kBlock);
    EXPECT_FALSE(lone->morphEngaged());
}

TEST(Morph, SweepsTargetChangesAndRedrawsAllocateNothing) {
    const Stereo input = steadyInput(kBlock);
    for (int32_t character = 0; character < kCharacterCount; ++character) {
        auto e = engineWith(drawnChain(3u, character));
        e->setMorphTarget(drawnChain(4u, character));
        Stereo block = input;
        test::AllocationScope scope;
        for (int i = 0; i < 400; ++i) {
            e->setMorph(static_cast<float>((i * 7) % 100) / 99.0f);
            if (i % 37 == 5) e->setMorphTarget(drawnChain(100u + static_cast<uint32_t>(i), character));
            if (i % 53 == 9)
                e->requestGeneration(200u + static_cast<uint32_t>(i), 0.5f, characterProfile(character), 0);
            if (i % 71 == 3) e->setMorphImmediately(1.0f);
            block = input;
            e->processBlock(block.left.data(), block.right.data(), kBlock);
        }
        EXPECT_EQ(scope.count(), 0u) << "character " << character;
    }
}
