// ModuleState dispatch and guards, Engine::prepare and Engine::runChain with its mute ramps.

#include "EngineTestSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace tovik {
namespace {

using test::SlotValues;
using test::Stereo;

// Copies every entry of `values` into the slot's value array, so `index` must address an existing
// slot and the slot's array must hold at least `values.size()` floats.
void setSlot(Chain& chain, int index, int32_t type, const SlotValues& values) {
    chain.slots[index].type = type;
    std::copy(values.begin(), values.end(), chain.slots[index].values);
}

// An engine at 48 kHz whose bank 0 holds the given slots, loaded the way a new chain is.
std::unique_ptr<Engine> engineWith(std::initializer_list<std::pair<int32_t, SlotValues>> slots,
                                   int count = -1, double rate = 48000.0, int block = 512) {
    auto engine = std::make_unique<Engine>();
    // Prepare comes first because it empties both banks' chains (see
    // PrepareEmptiesBothChainsKeepsValuesAndPublishes), so slots set before it would be wiped.
    engine->prepare(rate, block);
    ChainBank& bank = engine->banks[0];
    int i = 0;
    for (const auto& [type, values] : slots) {
        setSlot(bank.chain, i, type, values);
        // The immediate flag is set, as for a new chain;
        // ValuesLoadedAgainAfterOtherValuesTakeEffectAgain uses false for later loads.
        bank.state.applyParameters(type, values.data(), true);
        ++i;
    }
    // The default -1 makes the count equal the number of slots given. An explicit count, such as
    // 40 in CountAboveSixRunsSixSlots, can exceed the filled slots to probe runChain's limit.
    bank.chain.count = count < 0 ? i : count;
    return engine;
}

// Takes `io` by value and returns the processed copy, always through bank 0. The last block may be
// short: 4096 frames at 512 give eight full blocks, while 500 frames give one block of 500.
Stereo run(Engine& engine, Stereo io, int block = 512) {
    for (int start = 0; start < io.frames(); start += block) {
        const int n = std::min(block, io.frames() - start);
        engine.runChain(0, io.left.data() + start, io.right.data() + start, n);
    }
    return io;
}

// Compares bit for bit. ASSERT stops at the first differing frame, and a NaN on both sides still
// counts as a mismatch.
void expectSame(const Stereo& a, const Stereo& b) {
    ASSERT_EQ(a.frames(), b.frames());
    for (int n = 0; n < a.frames(); ++n) {
        ASSERT_EQ(a.left[static_cast<size_t>(n)], b.left[static_cast<size_t>(n)]) << "frame " << n;
        ASSERT_EQ(a.right[static_cast<size_t>(n)], b.right[static_cast<size_t>(n)]) << "frame " << n;
    }
}

// Non-fatal exact comparison, used where a test expects the outputs to differ.
bool same(const Stereo& a, const Stereo& b) {
    return a.left == b.left && a.right == b.right;
}

// With rate 0 and block 0 the state keeps 44100 and 512. The delay line is then 8 + 44100 × 1.6 =
// 70568 samples. At 96 kHz the stutter and glitch buffers hold 8 + 48000, reverse holds 8 + 124800
// and a segment is 28800 frames.
TEST(ModuleState, PrepareFallsBackForRateAndBlockAndStoresThem) {
    auto state = std::make_unique<ModuleState>();
    EXPECT_EQ(state->sampleRate, 44100.0);
    EXPECT_EQ(state->maxBlock, 512);
    state->prepare(0.0, 0);
    EXPECT_EQ(state->sampleRate, 44100.0);
    EXPECT_EQ(state->maxBlock, 512);
    EXPECT_EQ(state->time.delay.left.size, 8 + static_cast<int>(44100.0 * 1.6));
    state->prepare(96000.0, 64);
    EXPECT_EQ(state->sampleRate, 96000.0);
    EXPECT_EQ(state->maxBlock, 64);
    EXPECT_EQ(state->gates.stutter.left.size, 8 + 48000);
    EXPECT_EQ(state->gates.glitch.half, 8 + 48000);
    EXPECT_EQ(state->gates.glitch.ringLeft.size(), 2u * (8 + 48000));
    EXPECT_EQ(state->time.reverse.size, 8 + static_cast<int>(1.3 * 96000.0));
    EXPECT_EQ(state->time.reverse.segmentLength, static_cast<int>(0.3 * 96000.0));
}

// For each listed type code, including empty and a negative code, the output is bounded to ±4 and
// NaN becomes 0. Only the first maxBlock (16) of the 20 frames are touched.
TEST(ModuleState, OutputGuardAppliesToEveryTypeAndOnlyToTheFramesProcessed) {
    auto state = std::make_unique<ModuleState>();
    state->prepare(48000.0, 16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t type : {0, 18, -3, int32_t{kModuleChop}}) {
        if (type == kModuleChop) {
            const SlotValues noMix = test::filledValues(0.0f); // MIX 0: gain 1
            // With chop passing its input unchanged, any change to the buffers comes from the
            // guard alone.
            state->applyParameters(type, noMix.data(), true);
        }
        float left[20];
        float right[20];
        for (int n = 0; n < 20; ++n) {
            left[n] = n % 2 ? 100.0f : -100.0f;
            right[n] = nan;
        }
        state->process(type, left, right, 20); // beyond maxBlock: only 16 frames run
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(left[n], n % 2 ? 4.0f : -4.0f) << "type " << type << " frame " << n;
            EXPECT_EQ(right[n], 0.0f) << "type " << type << " frame " << n;
        }
        for (int n = 16; n < 20; ++n)
            EXPECT_EQ(left[n], n % 2 ? 100.0f : -100.0f) << "type " << type;
    }
}

// Loads a module's values straight into its family, past anything ModuleState keeps.
void loadDirect(ModuleState& state, int32_t type, const SlotValues& values, bool immediate) {
    // The reference path loads each family directly. Stutter goes to gates, delay to time, flanger
    // to modulation and reverb to reverb, while every other code, including distortion here, falls
    // to drive.
    switch (type) {
    case kModuleStutter:
        applyParameters(state.gates, type, values.data(), immediate);
        break;
    case kModuleDelay:
        applyParameters(state.time, type, values.data(), immediate);
        break;
    case kModuleFlanger:
        applyParameters(state.modulation, type, values.data(), immediate);
        break;
    case kModuleReverb:
        applyParameters(state.reverb, type, values.data(), immediate);
        break;
    default:
        applyParameters(state.drive, type, values.data(), immediate);
        break;
    }
}

TEST(ModuleState, ValuesLoadedAgainAfterOtherValuesTakeEffectAgain) {
    // Two slots of one type take turns, and a slot loads the same values block after block: the
    // state must follow every change, exactly as loading into the family each time does.
    for (int32_t type : {kModuleStutter, kModuleDelay, kModuleFlanger, kModuleReverb, kModuleDistortion}) {
        // Default and upper values give two value sets that surely differ, so each switch is a
        // real change.
        const SlotValues a = test::defaultValues(type);
        const SlotValues b = test::upperValues(type);
        // Repeated entries check that reloading identical values is harmless. Switches in both
        // directions check that a value seen before still takes effect after another value
        // replaced it.
        const int sequence[] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0};
        auto state = std::make_unique<ModuleState>();
        auto reference = std::make_unique<ModuleState>();
        state->prepare(48000.0, 256);
        reference->prepare(48000.0, 256);
        state->applyParameters(type, a.data(), true);
        loadDirect(*reference, type, a, true);
        // Twelve blocks of 256 give 3072 frames of noise; `expected` starts as the same samples
        // for the reference.
        Stereo io = test::noise(256 * static_cast<int>(std::size(sequence)), 0.5f);
        Stereo expected = io;
        for (size_t k = 0; k < std::size(sequence); ++k) {
            const SlotValues& v = sequence[k] == 0 ? a : b;
            // Both states reset before block 7, so the comparison also covers values applied right
            // after a restart.
            if (k == 7) {
                state->reset(); // a restart keeps the targets
                reference->reset();
            }
            state->applyParameters(type, v.data(), false);
            loadDirect(*reference, type, v, false);
            const size_t at = 256 * k;
            state->process(type, io.left.data() + at, io.right.data() + at, 256);
            reference->process(type, expected.left.data() + at, expected.right.data() + at, 256);
        }
        SCOPED_TRACE(moduleName(type));
        expectSame(io, expected);
    }
}

// A null channel or a frame count of 0 or below must leave the buffer alone. A delay `writePos`
// still at 0 shows the line never advanced.
TEST(ModuleState, IgnoresMissingBuffersAndEmptyBlocks) {
    auto state = std::make_unique<ModuleState>();
    state->prepare(48000.0, 16);
    float buffer[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    state->process(kModuleDelay, buffer, nullptr, 4);
    state->process(kModuleDelay, nullptr, buffer, 4);
    state->process(kModuleDelay, buffer, buffer + 2, 0);
    state->process(kModuleDelay, buffer, buffer + 2, -1);
    for (float x : buffer)
        EXPECT_EQ(x, 9.0f);
    EXPECT_EQ(state->time.delay.left.writePos, 0);
}

TEST(Engine, PrepareEmptiesBothChainsKeepsValuesAndPublishes) {
    auto engine = std::make_unique<Engine>();
    for (ChainBank& bank : engine->banks) {
        bank.chain.count = 3;
        bank.chain.slots[1].type = kModuleDelay;
        bank.chain.slots[1].values[2] = 0.25f;
    }
    // Pending and bank 1 are set beforehand so the checks below see prepare clear them.
    engine->crossfadePending = true;
    engine->activeBank = 1;
    engine->prepare(0.0, 0);
    EXPECT_EQ(engine->sampleRate, 44100.0);
    // Rate 0 and block 0 fall back to 44100 and 512, and the dry and crossfade buffers are sized
    // to that block.
    EXPECT_EQ(engine->dryLeft.size(), 512u);
    EXPECT_EQ(engine->dryRight.size(), 512u);
    EXPECT_EQ(engine->crossfadeLeft.size(), 512u);
    EXPECT_EQ(engine->crossfadeRight.size(), 512u);
    for (const ChainBank& bank : engine->banks) {
        EXPECT_EQ(bank.chain.count, 0);
        for (const Slot& slot : bank.chain.slots)
            EXPECT_EQ(slot.type, 0);
        // Prepare clears types and counts but keeps stored values.
        EXPECT_EQ(bank.chain.slots[1].values[2], 0.25f);
        EXPECT_EQ(bank.state.sampleRate, 44100.0);
        EXPECT_EQ(bank.state.maxBlock, 512);
    }
    EXPECT_EQ(engine->activeBank, 0);
    EXPECT_FALSE(engine->crossfadePending);
    EXPECT_FALSE(engine->crossfadeRunning);
    EXPECT_EQ(engine->crossfadePos, 1.0f);
    EXPECT_EQ(engine->crossfadeStep, 1.0f);
    // One prepare on a fresh engine publishes exactly once, and the published chain is the emptied
    // one.
    EXPECT_EQ(engine->publishCount.load(), 1u);
    const Chain& published = engine->publishedChains[engine->publishedIndex.load()];
    EXPECT_EQ(published.count, 0);
}

TEST(Engine, EmptyChainAndEmptySlotsLeaveTheirPartOfTheSignalAlone) {
    const Stereo input = test::noise(4096, 0.8f);
    auto none = engineWith({});
    expectSame(run(*none, input), input);

    const SlotValues delay = test::defaultValues(kModuleDelay);
    const SlotValues chop = test::upperValues(kModuleChop);
    // A type-0 slot between delay and chop must be skipped. Its output must match the two-slot
    // chain, and it must differ from delay alone, so chop after the gap still ran.
    auto withGap = engineWith({{kModuleDelay, delay}, {0, SlotValues{}}, {kModuleChop, chop}});
    auto withoutGap = engineWith({{kModuleDelay, delay}, {kModuleChop, chop}});
    const Stereo gapped = run(*withGap, input);
    expectSame(gapped, run(*withoutGap, input));
    auto delayOnly = engineWith({{kModuleDelay, delay}});
    EXPECT_FALSE(same(gapped, run(*delayOnly, input))) << "the slot after the gap did not run";
}

// Six full-upper chops give the reference output. A count of 40 must give the same output, and
// five must differ, which shows the sixth slot counts and no slot beyond it runs.
TEST(Engine, CountAboveSixRunsSixSlots) {
    const Stereo input = test::noise(2048, 0.8f);
    const SlotValues chop = test::upperValues(kModuleChop);
    auto six = engineWith({{kModuleChop, chop},
                           {kModuleChop, chop},
                           {kModuleChop, chop},
                           {kModuleChop, chop},
                           {kModuleChop, chop},
                           {kModuleChop, chop}});
    auto many = engineWith({{kModuleChop, chop},
                            {kModuleChop, chop},
                            {kModuleChop, chop},
                            {kModuleChop, chop},
                            {kModuleChop, chop},
                            {kModuleChop, chop}},
                           40);
    auto five = engineWith({{kModuleChop, chop},
                            {kModuleChop, chop},
                            {kModuleChop, chop},
                            {kModuleChop, chop},
                            {kModuleChop, chop}});
    const Stereo sixOut = run(*six, input);
    expectSame(run(*many, input), sixOut);
    EXPECT_FALSE(same(run(*five, input), sixOut));
}

TEST(Engine, SlotMutedFromTheStartPassesItsInputExactly) {
    const Stereo input = test::noise(8192, 0.8f);
    const SlotValues chop = test::upperValues(kModuleChop);
    const SlotValues delay = test::upperValues(kModuleDelay);
    auto chopOnly = engineWith({{kModuleChop, chop}});
    const Stereo expected = run(*chopOnly, input);

    auto muted = engineWith({{kModuleChop, chop}, {kModuleDelay, delay}});
    // Zero gain and the mute bit together make slot 1 start already silent, so no ramp frames
    // appear and the output must equal chop alone exactly.
    muted->banks[0].slotGain[1] = 0.0f; // ramped out before this block
    muted->muteMask = 1 << 1;
    expectSame(run(*muted, input), expected);
    // The muted delay kept running: its lines hold the signal.
    EXPECT_NE(muted->banks[0].state.time.delay.left.writePos, 0);
}

TEST(Engine, MuteAndUnmuteRampLinearlyOverFiveMilliseconds) {
    for (const double rate : {48000.0, 8000.0}) {
        // At 8 kHz the ramp is 40 frames, so both a long and a short ramp fit inside one 512-frame
        // block.
        const int rampFrames = static_cast<int>(rate * 0.005); // 240 at 48 kHz
        const int block = 512;
        const Stereo input = test::noise(block * 8, 0.8f);
        const SlotValues chop = test::upperValues(kModuleChop);
        auto wetEngine = engineWith({{kModuleChop, chop}}, -1, rate, block);
        const Stereo wet = run(*wetEngine, input, block);

        // Mute from block 2 on, unmute from block 5 on.
        auto engine = engineWith({{kModuleChop, chop}}, -1, rate, block);
        Stereo out = input;
        for (int b = 0; b < 8; ++b) {
            // Bit 0 mutes slot 0 for blocks 2 to 4, that is frames 1024 to 2559.
            engine->muteMask = (b >= 2 && b < 5) ? 1 : 0;
            engine->runChain(0, out.left.data() + b * block, out.right.data() + b * block, block);
        }
        for (int n = 0; n < out.frames(); ++n) {
            const size_t i = static_cast<size_t>(n);
            float gain = 1.0f;
            // The first muted frame (n = 1024) has gain 1 − 1/240 at 48 kHz, and zero is reached
            // at frame 1024 + 239. Unmuting rises by 1/240 per frame from frame 2560.
            if (n >= 2 * block && n < 5 * block)
                gain = std::max(0.0f, 1.0f - static_cast<float>(n - 2 * block + 1) / rampFrames);
            else if (n >= 5 * block)
                gain = std::min(1.0f, static_cast<float>(n - 5 * block + 1) / rampFrames);
            // The summed steps leave a rounding residue after 5 ms that the next frame removes.
            const bool rampedOut = n >= 2 * block + rampFrames + 1 && n < 5 * block;
            if (rampedOut) {
                // Exactly the dry signal once the ramp is done.
                ASSERT_EQ(out.left[i], input.left[i]) << rate << " Hz, frame " << n;
                ASSERT_EQ(out.right[i], input.right[i]) << rate << " Hz, frame " << n;
            } else {
                // Output is the dry signal plus the wet difference scaled by the ramp gain.
                const float expectedL = input.left[i] + (wet.left[i] - input.left[i]) * gain;
                const float expectedR = input.right[i] + (wet.right[i] - input.right[i]) * gain;
                ASSERT_NEAR(out.left[i], expectedL, 2e-5f) << rate << " Hz, frame " << n;
                ASSERT_NEAR(out.right[i], expectedR, 2e-5f) << rate << " Hz, frame " << n;
            }
        }
        // The unmute ramp ends by frame 2560 + 240, well before 4096, so the slot gain must land
        // on exactly 1.
        EXPECT_EQ(engine->banks[0].slotGain[0], 1.0f);
    }
}

// The chop's output of 50 and NaN reaches the delay as 4 and 0. The guard therefore runs between
// slots, not only on the chain's output.
TEST(Engine, AnOverloadedSlotReachesTheNextSlotClampedToFour) {
    // Chop at MIX 0 passes its input unchanged; the delay at MIX 0 as well, but what it stores
    // is what it received.
    SlotValues chop = test::filledValues(0.0f);
    SlotValues delay = test::defaultValues(kModuleDelay);
    delay[3] = 0.0f; // MIX
    auto engine = engineWith({{kModuleChop, chop}, {kModuleDelay, delay}});
    Stereo loud = test::constant(64, 50.0f);
    loud.right.assign(64, std::numeric_limits<float>::quiet_NaN());
    const Stereo out = run(*engine, loud);
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(out.left[static_cast<size_t>(n)], 4.0f);
        EXPECT_EQ(out.right[static_cast<size_t>(n)], 0.0f);
    }
    const DelayLine& line = engine->banks[0].state.time.delay.left;
    // Reading the left line at 1.0 gives 4, so the delay stored the bounded value, not 50.
    EXPECT_EQ(line.read(1.0f), 4.0f);
}

// Both delays and the tape stop advance the same time-family lines, 500 frames each, so 3 × 500 =
// 1500.
TEST(Engine, TwoDelaysAndATapeStopWriteIntoOnePairOfLines) {
    const SlotValues delay = test::defaultValues(kModuleDelay);
    const SlotValues tape = test::defaultValues(kModuleTapeStop);
    auto engine = engineWith({{kModuleDelay, delay}, {kModuleDelay, delay}, {kModuleTapeStop, tape}});
    run(*engine, test::noise(500, 0.5f));
    EXPECT_EQ(engine->banks[0].state.time.delay.left.writePos, 1500);
    EXPECT_EQ(engine->banks[0].state.time.delay.right.writePos, 1500);
}

TEST(Engine, BanksAreIndependent) {
    const SlotValues delay = test::defaultValues(kModuleDelay);
    auto engine = engineWith({{kModuleDelay, delay}});
    Stereo io = test::noise(512, 0.5f);
    // `engineWith` loads only bank 0, so bank 1 runs an empty chain. Bank 0's line must not move,
    // and bank 1's stays at 0 even after bank 0 runs 512 frames.
    engine->runChain(1, io.left.data(), io.right.data(), 512);
    EXPECT_EQ(engine->banks[0].state.time.delay.left.writePos, 0);
    engine->runChain(0, io.left.data(), io.right.data(), 512);
    EXPECT_EQ(engine->banks[0].state.time.delay.left.writePos, 512);
    EXPECT_EQ(engine->banks[1].state.time.delay.left.writePos, 0);
}

} // namespace
} // namespace tovik
