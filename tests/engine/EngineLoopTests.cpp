// The engine's processing loop: crossfade between the banks, generation during a fade, slot
// overrides and the published chain.

#include "engine/Engine.h"
#include "model/Generator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace tovik;

namespace {

// Frames until the newer bank has taken over, processed one frame at a time.
int framesToSwitch(Engine& engine) {
    // Processing one frame per call makes the returned count the exact frame on which
    // crossfadePending clears, not a multiple of a block size.
    float l = 0.1f, r = -0.1f;
    int frames = 0;
    // The cap stops a fade that never ends from hanging the test; the count then equals the cap
    // and fails the callers' bounds.
    while (engine.crossfadePending && frames < 1000000) {
        engine.processBlock(&l, &r, 1);
        ++frames;
    }
    return frames;
}

// Prepared, and one frame already heard, so that new chains fade in.
std::unique_ptr<Engine> preparedEngine(double rate, int block = 64) {
    auto engine = std::make_unique<Engine>();
    engine->prepare(rate, block);
    float l = 0.0f, r = 0.0f;
    // One processed frame counts as heard audio; without it a new chain takes over at once and
    // crossfadeRunning stays false, as BeforeAnyAudioANewChainTakesOverAtOnce shows.
    engine->processBlock(&l, &r, 1);
    return engine;
}

} // namespace

TEST(EngineLoop, ANewChainFadesInOverEightyMillisecondsAndAtLeastSixteenFrames) {
    struct Case {
        double rate;
        int frames;
    };
    // 80 ms is 3840 frames at 48000 Hz and 640 at 8000 Hz, but only 8 at 100 Hz, so the
    // sixteen-frame minimum sets that case to 16.
    for (const Case& c : {Case{48000.0, 3840}, Case{100.0, 16}, Case{8000.0, 640}}) {
        auto engine = preparedEngine(c.rate);
        engine->requestGeneration(77u, 0.5f, characterProfile(1), 0);
        // requestGeneration only queues the request; applyPendingGeneration builds the chain into
        // the idle bank and starts the fade.
        engine->applyPendingGeneration();
        ASSERT_TRUE(engine->crossfadeRunning);
        const int oldBank = engine->activeBank;
        // Float steps may land a hair under 1 at the nominal end; one frame more at most.
        const int frames = framesToSwitch(*engine);
        EXPECT_GE(frames, c.frames) << c.rate;
        EXPECT_LE(frames, c.frames + 1) << c.rate;
        // The bank that was fading in becomes the active one.
        EXPECT_EQ(engine->activeBank, 1 - oldBank);
        EXPECT_FALSE(engine->crossfadeRunning);
    }
}

TEST(EngineLoop, AGenerationDuringAFadeContinuesTheRampIntoTheSameBank) {
    auto engine = preparedEngine(48000.0, 512);
    engine->requestGeneration(5u, 0.5f, characterProfile(1), 0);
    std::vector<float> l(1000, 0.0f), r(1000, 0.0f);
    // Two 500-frame blocks move the fade 1000 of its 3840 frames, about 0.26, which passes the 0.2
    // check.
    engine->processBlock(l.data(), r.data(), 500);
    engine->processBlock(l.data(), r.data(), 500);
    const float pos = engine->crossfadePos;
    const int fadingIn = 1 - engine->activeBank;
    ASSERT_GT(pos, 0.2f);

    // The chain fading in is copied before the second request, because the engine builds the newer
    // chain from it and not from the active bank's chain.
    const Chain previous = engine->banks[fadingIn].chain;
    engine->requestGeneration(6u, 0.5f, characterProfile(1), 0);
    engine->applyPendingGeneration();
    EXPECT_EQ(engine->crossfadePos, pos) << "no restart";
    EXPECT_EQ(1 - engine->activeBank, fadingIn) << "the fading-in bank takes the newer chain";
    Chain expected{};
    generateChain(expected, 6u, 0.5f, characterProfile(1), previous, 0);
    // A byte comparison checks the count and every slot and value at once.
    EXPECT_EQ(std::memcmp(&engine->banks[fadingIn].chain, &expected, sizeof(Chain)), 0);
    const Chain published = engine->readPublishedChain();
    EXPECT_EQ(std::memcmp(&published, &expected, sizeof(Chain)), 0) << "the newest is published";
    const int remaining = framesToSwitch(*engine);
    // The ramp keeps its position, so only 3840 - 1000 = 2840 frames remain; the tolerance of one
    // covers the float step at the end.
    EXPECT_NEAR(remaining, 3840 - 1000, 1);
}

TEST(EngineLoop, OverridesExtendAndShortenTheNewestChain) {
    auto engine = preparedEngine(48000.0);
    Chain two{};
    two.count = 2;
    two.slots[0].type = kModuleDelay;
    two.slots[1].type = kModuleReverb;
    engine->loadChain(two);

    // 0.6 of the type range is trunc(0.6 * 17 + 0.5) = 10.
    engine->setOverride(4, 0, 0.6f);
    // Index 0 sets the slot's type, and index 1 lands in values[0], as the checks below confirm.
    engine->setOverride(4, 1, 0.25f);
    engine->setOverride(4, 8, 0.75f); // value 7: beyond the flanger's parameters, ignored
    engine->applyOverrides();
    Chain c = engine->readPublishedChain();
    // Overriding slot 4 extends the count to 5, and slots 2 and 3 in between are left empty with
    // type 0.
    ASSERT_EQ(c.count, 5);
    EXPECT_EQ(c.slots[2].type, 0);
    EXPECT_EQ(c.slots[3].type, 0);
    EXPECT_EQ(c.slots[4].type, kModuleFlanger);
    EXPECT_EQ(c.slots[4].values[0], 0.25f);
    EXPECT_EQ(c.slots[4].values[7], 0.0f);

    // Emptying the last slot drops the trailing empty slots with it.
    engine->setOverride(4, 0, 0.0f);
    engine->applyOverrides();
    c = engine->readPublishedChain();
    EXPECT_EQ(c.count, 2);

    // Overrides are compared again every block but change nothing when they already hold.
    const uint32_t count = engine->publishCount.load();
    engine->applyOverrides();
    EXPECT_EQ(engine->publishCount.load(), count);

    // A generation request drops every override.
    engine->requestGeneration(9u, 0.5f, characterProfile(1), 0);
    // -1 marks a slot parameter that has no override.
    EXPECT_FALSE(engine->overridesPending);
    for (float o : engine->slotOverrides)
        EXPECT_EQ(o, -1.0f);
}

TEST(EngineLoop, LoadChainAndResetEndAFade) {
    auto engine = preparedEngine(48000.0);
    engine->requestGeneration(3u, 0.5f, characterProfile(1), 0);
    engine->applyPendingGeneration();
    ASSERT_TRUE(engine->crossfadePending);
    Chain one{};
    one.count = 1;
    one.slots[0].type = kModuleChop;
    // Bit 0 mutes slot 0, so that slot's gain in the loaded bank must start at 0 rather than fade
    // down.
    engine->muteMask = 1;
    // Loading during a fade ends it; the checks show bank 0 still active and the loaded chain held
    // in bank 1.
    engine->loadChain(one);
    EXPECT_FALSE(engine->crossfadePending);
    EXPECT_FALSE(engine->crossfadeRunning);
    EXPECT_EQ(engine->activeBank, 0);
    EXPECT_EQ(engine->banks[1].slotGain[0], 0.0f) << "a muted slot starts muted";
    EXPECT_EQ(std::memcmp(&engine->banks[1].chain, &one, sizeof(Chain)), 0);

    engine->requestGeneration(4u, 0.5f, characterProfile(1), 0);
    engine->applyPendingGeneration();
    // resetEngine drops the pending fade and sets its position straight to 1 instead of running it
    // out frame by frame.
    engine->resetEngine();
    EXPECT_FALSE(engine->crossfadePending);
    EXPECT_EQ(engine->crossfadePos, 1.0f);
    EXPECT_EQ(engine->readPublishedChain().count, 1) << "bank 0 plays and is published";
}

TEST(EngineLoop, BeforeAnyAudioANewChainTakesOverAtOnce) {
    // No block is processed after prepare, so nothing counts as heard yet.
    auto engine = std::make_unique<Engine>();
    engine->prepare(48000.0, 64);
    Chain one{};
    one.count = 1;
    one.slots[0].type = kModuleChop;
    engine->loadChain(one);
    engine->requestGeneration(11u, 0.5f, characterProfile(1), 0);
    engine->applyPendingGeneration();
    EXPECT_FALSE(engine->crossfadePending) << "nothing of the loaded chain was heard";
    Chain expected{};
    generateChain(expected, 11u, 0.5f, characterProfile(1), one, 0);
    // The generated chain is built from the loaded one and sits in whichever bank is now active.
    EXPECT_EQ(std::memcmp(&engine->banks[engine->activeBank].chain, &expected, sizeof(Chain)), 0);

    // Once a block has run, the next one fades.
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    // A single full block is enough to count as heard audio.
    engine->processBlock(l.data(), r.data(), 64);
    engine->requestGeneration(12u, 0.5f, characterProfile(1), 0);
    engine->applyPendingGeneration();
    EXPECT_TRUE(engine->crossfadeRunning);
}

TEST(EngineLoop, AfterAPrepareOrAResetTheFirstChainTakesOverAtOnce) {
    for (const bool prepareAgain : {true, false}) {
        // The trace labels any failure with the branch that was taken.
        SCOPED_TRACE(prepareAgain ? "prepare" : "resetEngine");
        auto engine = preparedEngine(48000.0);
        if (prepareAgain)
            engine->prepare(44100.0, 128);
        else
            engine->resetEngine();
        engine->requestGeneration(21u, 0.5f, characterProfile(1), 0);
        engine->applyPendingGeneration();
        EXPECT_FALSE(engine->crossfadePending) << "nothing is left to fade from";
    }
}
