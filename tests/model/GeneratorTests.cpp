/*
 * Pins the behaviour of generateChain and the seed helpers. Reference chains fix exact module
 * choices and values for known seeds, chaos levels and characters. Other tests cover lock masks
 * carried over from a previous chain, the drift and rhythmic-lead rules, exclusions, uniform
 * category choice under zero weights, chaos clamping, the record invariants across many seeds,
 * generating without heap allocation, and identical output from builds at different optimisation
 * levels. generate and sameBits are the shared helpers: each generate call starts from a fresh
 * zeroed chain, and sameBits compares chains byte for byte.
 */
#include "model/Generator.h"

#include "ChainDump.h"
#include "measure/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tovik {
namespace {

// Starting from a zero-initialised Chain lets sameBits compare unused slots too.
Chain generate(uint32_t seed, float chaos, int32_t character) {
    Chain chain{};
    generateChain(chain, seed, chaos, characterProfile(character));
    return chain;
}

// Every byte is compared, so unused slots and exact float bits must agree as well.
bool sameBits(const Chain& a, const Chain& b) {
    return std::memcmp(&a, &b, sizeof(Chain)) == 0;
}

// One expected slot: its module type and its values in order, one per parameter.
struct ExpectedSlot {
    int32_t type;
    std::vector<float> values;
};

// A labelled generation input (character, seed and chaos) together with the full chain it must
// produce.
struct ReferenceCase {
    const char* label;
    int32_t character;
    uint32_t seed;
    float chaos;
    std::vector<ExpectedSlot> slots;
};

// Checks the count, the types and each value within 0.00005. Each expected list must have exactly
// the module's paramCount entries, so a case cannot silently leave parameters out.
void expectChain(const Chain& chain, const std::vector<ExpectedSlot>& slots) {
    ASSERT_EQ(chain.count, static_cast<int32_t>(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "slot " << i);
        ASSERT_EQ(chain.slots[i].type, slots[i].type) << moduleName(chain.slots[i].type);
        ASSERT_EQ(slots[i].values.size(), static_cast<size_t>(findModule(slots[i].type)->paramCount));
        for (size_t p = 0; p < slots[i].values.size(); ++p)
            EXPECT_NEAR(chain.slots[i].values[p], slots[i].values[p], 0.00005f) << "value " << p;
    }
}

TEST(Generator, ReferenceChains) {
    // With seed 1, raising rhythmic chaos from 0 to 1 grows the chain from two slots to four and
    // moves the values. The two drift cases differ only in the reverb's fourth value, 0.4546
    // against 0.5746.
    const ReferenceCase cases[] = {
        {"rhythmic seed 1 chaos 0",
         kCharacterRhythmic,
         1,
         0.0f,
         {{kModuleStutter, {0.5f, 0.3f, 0.35f, 0.7f, 0.3f}},
          {kModuleChop, {0.4f, 0.6f, 0.55f, 0.3f, 0.85f}}}},
        {"rhythmic seed 1 chaos 1",
         kCharacterRhythmic,
         1,
         1.0f,
         {{kModuleStutter, {0.4611f, 0.6147f, 0.0134f, 0.3632f, 0.7882f}},
          {kModuleChop, {0.3160f, 1.0f, 0.2986f, 1.0f, 0.7552f}},
          {kModuleGlitch, {0.1583f, 0.5046f, 0.5046f, 0.4f, 0.5817f, 0.6808f, 0.0614f, 0.8151f}},
          {kModuleFlanger, {0.6381f, 0.6102f, 0.3476f, 0.8356f, 0.2507f}}}},
        {"space seed 12345 chaos 0",
         kCharacterSpace,
         12345,
         0.0f,
         {{kModuleReverb, {0.6f, 0.45f, 0.8f, 0.2405f, 0.2f, 0.0f, 0.0f, 0.0f}},
          {kModuleSkew, {0.5f, 0.85f, 0.0f}}}},
        {"destroy seed 0xDEADBEEF chaos 0.5",
         kCharacterDestroy,
         0xDEADBEEFu,
         0.5f,
         {{kModuleTremolo, {0.4735f, 0.6194f, 1.0f, 0.7971f}},
          {kModuleDistortion, {0.6536f, 0.4f, 0.5846f, 0.8248f}}}},
        // The reverb's MIX is drawn twice, the second time because it is the last slot.
        {"micro seed 0 chaos 0",
         kCharacterMicro,
         0,
         0.0f,
         {{kModuleReverb, {0.6f, 0.45f, 0.8f, 0.2163f, 0.2f, 0.0f, 0.0f, 0.0f}}}},
        {"drift seed 1 chaos 0",
         kCharacterDrift,
         1,
         0.0f,
         {{kModuleAutoPan, {0.0712f, 0.1795f, 0.0f}},
          {kModuleDelay, {0.5352f, 0.3434f, 0.5833f, 0.2342f, 0.6544f}},
          {kModuleReverb, {0.7835f, 0.2857f, 0.7253f, 0.4546f, 0.1532f, 0.4821f, 0.6187f, 0.2595f}}}},
        {"drift seed 1 chaos 1",
         kCharacterDrift,
         1,
         1.0f,
         {{kModuleAutoPan, {0.0712f, 0.1795f, 0.0f}},
          {kModuleDelay, {0.5352f, 0.3434f, 0.5833f, 0.2342f, 0.6544f}},
          {kModuleReverb, {0.7835f, 0.2857f, 0.7253f, 0.5746f, 0.1532f, 0.4821f, 0.6187f, 0.2595f}}}},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.label);
        expectChain(generate(c.seed, c.chaos, c.character), c.slots);
    }
}

// Mask 0b10 locks slot 1, so the previous chain's chop stays there byte for byte while slots 0 and
// 2 are drawn anew from seed 2.
TEST(Generator, LockedSlotIsKeptAndTheRestRegenerates) {
    const Chain previous = generate(1, 1.0f, kCharacterRhythmic);
    Chain chain{};
    generateChain(chain, 2, 0.5f, characterProfile(kCharacterRhythmic), previous, 0b10);
    expectChain(chain,
                {{kModuleGlitch, {0.4539f, 0.5251f, 0.6241f, 0.2f, 0.8272f, 0.3305f, 0.4295f, 0.7455f}},
                 {kModuleChop, {0.3160f, 1.0f, 0.2986f, 1.0f, 0.7552f}},
                 {kModuleStutter, {0.3888f, 0.2501f, 0.4470f, 0.7014f, 0.4488f}}});
    EXPECT_EQ(std::memcmp(&chain.slots[1], &previous.slots[1], sizeof(Slot)), 0);

    // Without the lock, seed 2 puts a glitch at slot 1, so the kept chop can only have come from
    // the lock.
    const Chain unlocked = generate(2, 0.5f, kCharacterRhythmic);
    ASSERT_EQ(unlocked.count, 3);
    EXPECT_EQ(unlocked.slots[0].type, kModuleStutter);
    EXPECT_EQ(unlocked.slots[1].type, kModuleGlitch);
    EXPECT_EQ(unlocked.slots[2].type, kModuleDistortion);
}

TEST(Generator, LockBitsWithoutAModuleAreIgnored) {
    // Mask 0b111011 below sets bits 0, 1, 3, 4 and 5.
    Chain previous = generate(5, 0.5f, kCharacterSpace);
    previous.slots[0].type = 0;
    previous.slots[1].type = 99; // not a module: carrying it over would break the chain invariants
    const Chain free = generate(9, 0.5f, kCharacterSpace);
    Chain chain{};
    // Slot 0 is empty, slot 1 unknown and slots 3..5 lie beyond the previous count: nothing is kept.
    generateChain(chain, 9, 0.5f, characterProfile(kCharacterSpace), previous, 0b111011);
    // The count check confirms that slots 3 to 5 lay beyond the previous chain, so the locked run
    // must match an unlocked run bit for bit.
    ASSERT_LE(previous.count, 3);
    EXPECT_TRUE(sameBits(chain, free));
}

// Six distinct modules with distinguishable values: value p of slot i is 0.1p + 0.01i, so slot 5's
// first two values are 0.05 and 0.15.
Chain sixSlotChain() {
    Chain chain{};
    chain.count = 6;
    const int32_t types[kMaxSlots] = {kModuleChop,  kModulePhaser, kModuleDistortion,
                                      kModuleDelay, kModuleSkew,   kModuleReverb};
    for (int i = 0; i < kMaxSlots; ++i) {
        chain.slots[i].type = types[i];
        for (int p = 0; p < findModule(types[i])->paramCount; ++p)
            chain.slots[i].values[p] = 0.1f * static_cast<float>(p) + 0.01f * static_cast<float>(i);
    }
    return chain;
}

// Locking bit 5 keeps the reverb at position 5, so for these characters every seed from 1 to 40
// must fill all six positions.
TEST(Generator, LockedLastSlotForcesSixPositions) {
    const Chain previous = sixSlotChain();
    for (int32_t character : {kCharacterSpace, kCharacterMicro, kCharacterDrift}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << "character " << character << " seed " << seed);
            Chain chain{};
            generateChain(chain, seed, 0.3f, characterProfile(character), previous, 1 << 5);
            ASSERT_EQ(chain.count, 6);
            EXPECT_EQ(std::memcmp(&chain.slots[5], &previous.slots[5], sizeof(Slot)), 0);
        }
    }
}

TEST(Generator, LockedModuleMovesDownWhenGapsClose) {
    // Only three gate modules exist, so positions 3 and 4 stay empty in front of the locked slot 5.
    CharacterProfile gatesOnly = characterProfile(kCharacterRhythmic);
    for (float& w : gatesOnly.weights)
        w = 0.0f;
    gatesOnly.weights[kCategoryGate] = 1.0f;
    gatesOnly.minSlots = 1;
    gatesOnly.maxSlots = 1;

    const Chain previous = sixSlotChain();
    Chain chain{};
    generateChain(chain, 77, 0.6f, gatesOnly, previous, 1 << 5);
    // Three gate slots plus the reverb moved down give a count of 4.
    ASSERT_EQ(chain.count, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(moduleCategory(chain.slots[i].type), kCategoryGate) << i;
    EXPECT_EQ(chain.slots[3].type, kModuleReverb);
    // Lock flags belong to positions, so at its new, unlocked position the reverb is the last slot and
    // takes a fresh MIX like any generated last reverb; its other values are the kept ones.
    for (int p = 0; p < kSlotValues; ++p)
        if (p != 3) {
            EXPECT_EQ(chain.slots[3].values[p], previous.slots[5].values[p]) << p;
        }
    // The fresh MIX must fall in 0.15 to 0.4.
    EXPECT_GE(chain.slots[3].values[3], 0.15f);
    EXPECT_LT(chain.slots[3].values[3], 0.4f);
    // Positions freed by the move are cleared to type 0.
    for (int i = 4; i < kMaxSlots; ++i)
        EXPECT_EQ(chain.slots[i].type, 0);
}

TEST(Generator, DriftKeepsLockedSlotsAndFillsAroundThem) {
    const Chain previous = sixSlotChain();
    Chain chain{};
    // Slot 5 (a reverb) is locked, so the selection leaves reverb out and N becomes 6.
    generateChain(chain, 3, 0.4f, characterProfile(kCharacterDrift), previous, 1 << 5);
    ASSERT_EQ(chain.count, 6);
    EXPECT_EQ(std::memcmp(&chain.slots[5], &previous.slots[5], sizeof(Slot)), 0);
    // The five unlocked positions must all hold modules, none of them a reverb.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(chain.slots[i].type, kModuleReverb) << i;
        EXPECT_NE(chain.slots[i].type, 0) << i;
    }
}

// Seed 0 must give exactly the same chain bits as seed 0x9E3779B9 for every character and chaos
// level.
TEST(Generator, SeedZeroIsTheGoldenRatioSeed) {
    for (int32_t character = 0; character < kCharacterCount; ++character)
        for (float chaos : {0.0f, 0.5f, 1.0f})
            EXPECT_TRUE(sameBits(generate(0, chaos, character), generate(0x9E3779B9u, chaos, character)))
                << character << " " << chaos;
}

// Chaos is clamped to 0..1 with NaN read as 0, so each given value must generate exactly what its
// clamped value does.
TEST(Generator, ChaosIsClampedAndNanIsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> same[] = {
        {-0.5f, 0.0f}, {1.5f, 1.0f}, {nan, 0.0f}, {inf, 1.0f}, {-inf, 0.0f}};
    for (int32_t character = 0; character < kCharacterCount; ++character)
        for (uint32_t seed : {1u, 99u, 0xCAFEF00Du})
            for (const auto& [given, meant] : same)
                EXPECT_TRUE(sameBits(generate(seed, given, character), generate(seed, meant, character)))
                    << character << " " << seed << " " << given;
}

// Sweeps 400 seeds per character, with chaos stepping through 0, 0.1 ... 1.0. Every third seed
// adds a lock mask of seed*13 cut to six bits; seed 3, for example, gives mask 39 and seed 0 gives
// mask 0.
TEST(Generator, EveryChainKeepsTheRecordInvariants) {
    const Chain previous = sixSlotChain();
    for (int32_t character = 0; character < kCharacterCount; ++character) {
        for (uint32_t seed = 0; seed < 400; ++seed) {
            const float chaos = static_cast<float>(seed % 11) / 10.0f;
            const int32_t lockMask = seed % 3 == 0 ? static_cast<int32_t>(seed * 13u) & 63 : 0;
            Chain chain{};
            generateChain(chain, seed, chaos, characterProfile(character), previous, lockMask);
            SCOPED_TRACE(testing::Message() << "character " << character << " seed " << seed);
            ASSERT_GE(chain.count, 1);
            ASSERT_LE(chain.count, kMaxSlots);
            // Indexed by type, so it needs kModuleCount+1 entries to cover types 1..kModuleCount.
            bool seen[kModuleCount + 1] = {};
            for (int i = 0; i < kMaxSlots; ++i) {
                const Slot& slot = chain.slots[i];
                // Slots past the count must be entirely zero.
                if (i >= chain.count) {
                    EXPECT_EQ(slot.type, 0);
                    for (float v : slot.values)
                        EXPECT_EQ(v, 0.0f);
                    continue;
                }
                ASSERT_GE(slot.type, 1);
                ASSERT_LE(slot.type, kModuleCount);
                // Only drift may repeat a module within a chain.
                if (character != kCharacterDrift) {
                    EXPECT_FALSE(seen[slot.type]) << "twice: " << slot.type;
                }
                seen[slot.type] = true;
                const int paramCount = findModule(slot.type)->paramCount;
                // Every value stays in 0..1, and values past the module's paramCount stay 0.
                for (int p = 0; p < kSlotValues; ++p) {
                    EXPECT_GE(slot.values[p], 0.0f);
                    EXPECT_LE(slot.values[p], 1.0f);
                    if (p >= paramCount) {
                        EXPECT_EQ(slot.values[p], 0.0f);
                    }
                }
            }
            // Unlocked non-drift chains are ordered by category and never step back to an earlier
            // one.
            if (lockMask == 0 && character != kCharacterDrift) {
                for (int i = 1; i < chain.count; ++i)
                    EXPECT_LE(moduleCategory(chain.slots[i - 1].type), moduleCategory(chain.slots[i].type));
            }
        }
    }
}

// On even seeds slot 1 is locked to the previous chain's phaser. Either way slot 0 must be a gate
// for all 3000 seeds.
TEST(Generator, RhythmicLeadsWithAGateUnlessSlotZeroIsLocked) {
    const CharacterProfile rhythmic = characterProfile(kCharacterRhythmic);
    const Chain previous = sixSlotChain(); // slot 1 holds a phaser
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        const float chaos = static_cast<float>(seed % 7) / 6.0f;
        Chain chain{};
        generateChain(chain, seed, chaos, rhythmic, previous, seed % 2 == 0 ? 0b10 : 0);
        ASSERT_EQ(moduleCategory(chain.slots[0].type), kCategoryGate) << seed;
    }

    // With slot 0 locked to a non-gate module the lead rule is off and the lock wins.
    Chain previousMod = sixSlotChain();
    previousMod.slots[0].type = kModuleFlanger;
    Chain chain{};
    // Mask 0b1 locks slot 0, which holds the flanger.
    generateChain(chain, 12, 0.5f, rhythmic, previousMod, 0b1);
    EXPECT_EQ(chain.slots[0].type, kModuleFlanger);
}

// Runs the micro profile as it is, and again with every weight set to 1 and up to six slots. The
// three module types checked must never appear in either.
TEST(Generator, ExcludedCategoriesAreNeverPicked) {
    CharacterProfile microAllWeights = characterProfile(kCharacterMicro);
    for (float& w : microAllWeights.weights)
        w = 1.0f; // only the exclusions keep DRIVE and LOFI out
    microAllWeights.maxSlots = 6;
    for (const CharacterProfile& profile : {characterProfile(kCharacterMicro), microAllWeights}) {
        for (uint32_t seed = 1; seed <= 3000; ++seed) {
            const Chain chain = [&] {
                Chain c{};
                generateChain(c, seed, static_cast<float>(seed % 5) / 4.0f, profile);
                return c;
            }();
            for (int i = 0; i < chain.count; ++i) {
                const int32_t type = chain.slots[i].type;
                ASSERT_TRUE(type != kModuleDistortion && type != kModuleBitcrush && type != kModuleSkew)
                    << "seed " << seed << ": " << moduleName(type);
            }
        }
    }
}

// With every weight 0 and exactly one slot, 6000 seeds should spread evenly over the six
// categories: about 1000 each, within 150 either side.
TEST(Generator, ZeroWeightsPickCategoriesUniformly) {
    CharacterProfile flat = characterProfile(kCharacterSpace);
    for (float& w : flat.weights)
        w = 0.0f;
    flat.minSlots = 1;
    flat.maxSlots = 1;
    int perCategory[kCategoryCount] = {};
    const int runs = 6000;
    for (uint32_t seed = 1; seed <= runs; ++seed) {
        Chain chain{};
        generateChain(chain, seed, 0.5f, flat);
        ASSERT_EQ(chain.count, 1);
        ++perCategory[moduleCategory(chain.slots[0].type)];
    }
    for (int c = 0; c < kCategoryCount; ++c) {
        EXPECT_GT(perCategory[c], runs / 6 - 150) << categoryName(c);
        EXPECT_LT(perCategory[c], runs / 6 + 150) << categoryName(c);
    }
}

TEST(Generator, GeneratingAllocatesNothing) {
    const Chain previous = sixSlotChain();
    Chain chain{};
    // The scope counts heap allocations while it lives. characterProfile is also called inside it,
    // so that call must not allocate either.
    test::AllocationScope scope;
    for (int32_t character = 0; character < kCharacterCount; ++character) {
        const CharacterProfile profile = characterProfile(character);
        for (uint32_t seed = 0; seed < 50; ++seed) {
            generateChain(chain, seed, 0.7f, profile);
            // Here the lock mask takes every value from 0 to 49 as the seed runs.
            generateChain(chain, seed, 0.2f, profile, previous, static_cast<int32_t>(seed) & 63);
        }
    }
    EXPECT_EQ(scope.count(), 0u);
}

// Runs the program through popen and collects all of its standard output. A failed popen returns
// an empty string, and a nonzero exit status is flagged.
std::string runDump(const char* program) {
    std::string out;
    FILE* pipe = popen(program, "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << program;
    return out;
}

// The dump programs compile the generator at -O0 and -O3; this binary uses the build's own library.
TEST(Generator, SameBitsAtEveryOptimisationLevel) {
    // This binary's own dump must exceed 1000 characters before the comparisons mean anything.
    const std::string here = test::chainDump();
    ASSERT_GT(here.size(), 1000u);
    // The path macros are wrapped in double quotes so that a path with spaces reaches the shell as
    // one word.
    const std::string unoptimised = runDump("\"" TOVIK_CHAIN_DUMP_O0 "\"");
    const std::string optimised = runDump("\"" TOVIK_CHAIN_DUMP_O3 "\"");
    EXPECT_TRUE(unoptimised == here) << "the -O0 build generates other chains";
    EXPECT_TRUE(optimised == here) << "the -O3 build generates other chains";
}

TEST(RandomSeed, NeverZeroAndDistinctWithinOneTick) {
    EXPECT_EQ(mixRandomSeed(0, 0), 0x01234567u); // the one input that mixes to 0
    // Within one tick, the second argument alone must still make the seeds differ.
    const uint64_t tick = 0x0123456789ABCDEFull;
    EXPECT_NE(mixRandomSeed(tick, 0), mixRandomSeed(tick, 1));
    EXPECT_NE(mixRandomSeed(tick, 1), mixRandomSeed(tick, 2));

    // newRandomSeed must never return 0 and never repeat the previous value over 10000 consecutive
    // calls.
    uint32_t last = newRandomSeed();
    for (int i = 0; i < 10000; ++i) {
        const uint32_t seed = newRandomSeed();
        ASSERT_NE(seed, 0u);
        ASSERT_NE(seed, last);
        last = seed;
    }
}

TEST(RandomSeed, BuildingBlocks) {
    // xorshift32 of 1 is 270369, and 0 stays 0. The unitFloat values match taking the top 24 bits
    // as a fraction of 2^24: all ones gives 16777215/16777216 and the top bit alone gives 0.5.
    EXPECT_EQ(xorshift32(1), 270369u);
    EXPECT_EQ(xorshift32(0), 0u);
    EXPECT_EQ(unitFloat(0), 0.0f);
    EXPECT_EQ(unitFloat(0xFFFFFFFFu), 16777215.0f / 16777216.0f);
    EXPECT_EQ(unitFloat(0x80000000u), 0.5f);
}

TEST(Generator, CharacterChaosMatchesTheDocumentedPreset) {
    // The format's example preset: rhythmic seed 346D5E9B was drawn with chaos 0.580206.
    EXPECT_NEAR(characterChaos(0x346D5E9Bu, kCharacterRhythmic), 0.580206f, 5e-7f);
    // Micro chaos must stay within 0.05..0.35, including for extreme seeds.
    for (uint32_t seed : {1u, 0xFFFFFFFFu, 0x80000000u}) {
        const float micro = characterChaos(seed, kCharacterMicro);
        EXPECT_GE(micro, 0.05f);
        EXPECT_LE(micro, 0.35f);
    }
}

} // namespace
} // namespace tovik
