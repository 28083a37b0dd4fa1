// The sound plans dicewright-render sends to the plug-in, and the chain it expects back.

#include "SoundPlan.h"

#include "model/Catalogue.h"
#include "model/Generator.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace tovik::render {
namespace {

Chain chainOf(std::initializer_list<int32_t> types) {
    Chain chain{};
    for (int32_t type : types) {
        chain.slots[chain.count].type = type;
        for (float& v : chain.slots[chain.count].values)
            v = 0.25f;
        ++chain.count;
    }
    return chain;
}

TEST(SoundPlan, SlotOverridesFollowTheProcessorRules) {
    // A module for slot 5 of a two-slot chain extends it with empty slots 3 and 4.
    Chain chain = chainOf({kModuleChop, kModuleDelay});
    SlotOverrides overrides = noOverrides();
    overrides[9 * 4] = 0.6f; // trunc(10.2 + 0.5) = flanger
    applySlotOverrides(chain, overrides);
    ASSERT_EQ(chain.count, 5);
    EXPECT_EQ(chain.slots[2].type, 0);
    EXPECT_EQ(chain.slots[3].type, 0);
    EXPECT_EQ(chain.slots[4].type, kModuleFlanger);

    // Values beyond the module's parameter count stay; emptying the last slots shortens the chain.
    chain = chainOf({kModuleChop, kModuleRingMod, kModuleDelay});
    overrides = noOverrides();
    overrides[9 * 1 + 1] = 0.9f; // ring mod FREQ
    overrides[9 * 1 + 4] = 0.9f; // ring mod has three values: ignored
    overrides[9 * 2] = 0.0f;
    applySlotOverrides(chain, overrides);
    EXPECT_EQ(chain.count, 2);
    EXPECT_EQ(chain.slots[1].values[0], 0.9f);
    EXPECT_EQ(chain.slots[1].values[3], 0.25f);

    // An empty slot beyond the chain is no change at all.
    chain = chainOf({kModuleChop});
    overrides = noOverrides();
    overrides[9 * 3] = 0.0f;
    applySlotOverrides(chain, overrides);
    EXPECT_EQ(chain.count, 1);
}

TEST(SoundPlan, RepeatedSeedsAreSentAfterAnotherSeed) {
    RenderOptions options;
    options.seed = 0x1234u;
    options.character = kCharacterSpace;
    const SoundPlan plan = planRenders(options, nullptr, 99).front();
    auto flushes = hostFlushes(plan);
    ASSERT_EQ(flushes.size(), 2u) << "the processor's own first seed could equal ours";
    EXPECT_NE(flushes[0].generation->seed, 0x1234u);
    EXPECT_EQ(flushes[1].generation->seed, 0x1234u);

    // A preset re-rolled with its own seed: the second request must not look like no change.
    Preset preset;
    preset.name = "p";
    preset.seed = 0x1234u;
    preset.slots[0].type = kModuleChop;
    options.lockMask = 1;
    options.character.reset();
    const SoundPlan reroll = planRenders(options, &preset, 99).front();
    flushes = hostFlushes(reroll);
    ASSERT_EQ(flushes.size(), 4u);
    EXPECT_EQ(flushes[3].generation->seed, 0x1234u);
    EXPECT_EQ(flushes[3].generation->lockMask, 1);
    EXPECT_EQ(flushes[2].generation->lockMask, 1) << "the stand-in seed carries the locks along";
    // The mirror of the processor keeps the locked preset slot through both generations.
    Chain chain{};
    for (const ParameterFlush& flush : flushes)
        applyFlush(chain, flush);
    EXPECT_EQ(chain.slots[0].type, kModuleChop);
}

TEST(SoundPlan, VariationsKeepLockedSlotsOfTheBase) {
    RenderOptions options;
    options.seed = 7u;
    options.character = kCharacterRhythmic;
    options.variations = 5;
    options.lockMask = 0b10;
    const auto plans = planRenders(options, nullptr, 99);
    ASSERT_EQ(plans.size(), 5u);
    Chain base{};
    generateChain(base, 7u, characterChaos(7u, kCharacterRhythmic), characterProfile(kCharacterRhythmic));
    ASSERT_GE(base.count, 2);
    std::vector<uint32_t> seeds;
    for (const SoundPlan& plan : plans) {
        seeds.push_back(plan.generation().seed);
        EXPECT_NE(plan.generation().seed, 7u);
        Chain chain{};
        for (const ParameterFlush& flush : hostFlushes(plan))
            applyFlush(chain, flush);
        EXPECT_EQ(chain.slots[1].type, base.slots[1].type);
        EXPECT_EQ(0, std::memcmp(chain.slots[1].values, base.slots[1].values, sizeof base.slots[1].values));
    }
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::unique(seeds.begin(), seeds.end()), seeds.end());
    EXPECT_EQ(planRenders(options, nullptr, 12345).back().generation().seed, plans.back().generation().seed)
        << "variation seeds follow from --seed alone";
}

TEST(SoundPlan, PresetOfASoundHoldsWhatTheFileGivesBack) {
    Chain chain{};
    generateChain(chain, 3u, 0.77f, characterProfile(kCharacterDestroy));
    const Generation generation{3u, kCharacterDestroy, 0.123456789f, 0};
    const Preset preset = presetOfSound("take", generation, 0.3333333f, chain, 0b1);
    EXPECT_EQ(preset.chaos, 0.123457f);
    EXPECT_EQ(preset.mix, 0.333333f);
    EXPECT_EQ(preset.slots[0].type, 0.0f) << "the muted slot is stored empty";
    for (int s = 1; s < chain.count; ++s) {
        EXPECT_EQ(presetSlotType(preset.slots[s]), chain.slots[s].type);
        for (int k = 0; k < kSlotValues; ++k)
            EXPECT_NEAR(preset.slots[s].values[k], chain.slots[s].values[k], 0.00005f);
    }
}

} // namespace
} // namespace tovik::render
