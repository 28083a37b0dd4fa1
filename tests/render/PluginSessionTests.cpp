// The chain dicewright-render expects from the parameters it sends is the chain the built
// plug-in plays (read back from its state): what the tool prints and saves is what was heard.

#include "PluginSession.h"

#include "model/Catalogue.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetText.h"

#include <cstring>
#include <gtest/gtest.h>

namespace tovik::render {
namespace {

// The bundle is loaded once, in a function-local static, and shared by every session. A load error
// is recorded through ADD_FAILURE with its message.
const host::Module& bundle() {
    static std::unique_ptr<host::Module> module = [] {
        std::string error;
        auto loaded = host::Module::load(TOVIK_BUNDLE_PATH, error);
        if (!loaded) ADD_FAILURE() << error;
        return loaded;
    }();
    return *module;
}

// A preset of -1 means the case uses no factory preset. savePreset adds a save-and-reapply step
// before the restart.
struct Case {
    const char* name;
    RenderOptions options;
    int preset = -1; // index into the factory presets
    bool savePreset = false;
};

RenderOptions sound(uint32_t seed, int32_t character) {
    RenderOptions o;
    o.seed = seed;
    o.character = character;
    return o;
}

// Every character is tried with three seeds, including 0 and all bits set. Per the case labels,
// lockMask bit 0 names slot 1, bit 2 names slot 3, and 0b100000 names a slot past the end of the
// chain.
std::vector<Case> cases() {
    std::vector<Case> list;
    for (int32_t c = 0; c < kCharacterCount; ++c)
        for (uint32_t seed : {1u, 0x346D5E9Bu, 0xFFFFFFFFu})
            list.push_back({"seed and character", sound(seed, c)});
    Case chaos{"chaos and mix", sound(0xDEADBEEFu, kCharacterDestroy)};
    chaos.options.chaos = 0.95f;
    chaos.options.mix = 0.4f;
    list.push_back(chaos);
    for (int p : {0, 50, 120, 205})
        list.push_back({"factory preset", RenderOptions{}, p});
    Case reroll{"preset re-rolled keeping slot 1", RenderOptions{}, 10};
    reroll.options.seed = 42u;
    reroll.options.lockMask = 0b1;
    list.push_back(reroll);
    Case sameSeed{"preset re-rolled with its own seed", RenderOptions{}, 0};
    sameSeed.options.lockMask = 0b10;
    list.push_back(sameSeed); // the seed is filled in below
    Case variations{"variations keeping slots 1 and 3", sound(7u, kCharacterRhythmic)};
    variations.options.variations = 3;
    variations.options.lockMask = 0b101;
    list.push_back(variations);
    Case lockedBeyond{"lock beyond the chain", sound(9u, kCharacterMicro)};
    lockedBeyond.options.variations = 2;
    lockedBeyond.options.lockMask = 0b100000;
    list.push_back(lockedBeyond);
    Case edits{"slot edits", sound(3u, kCharacterSpace)};
    edits.options.slotEdits = {parseSlotEdit("5,flanger,0.1,0.2"), parseSlotEdit("1,empty"),
                               parseSlotEdit("2,keep,0.99")};
    list.push_back(edits);
    Case muted{"mutes and a saved preset", sound(11u, kCharacterDrift)};
    muted.options.muteMask = 0b10;
    muted.savePreset = true;
    list.push_back(muted);
    return list;
}

TEST(PluginSession, ExpectedChainIsTheChainThePluginPlays) {
    std::vector<Preset> factory;
    parsePresetText(factoryPresetText(), factory);
    for (Case c : cases()) {
        const Preset* preset = c.preset >= 0 ? &factory.at(static_cast<size_t>(c.preset)) : nullptr;
        // Filled in here because cases() does not parse the factory list, so the preset's own seed
        // is only known at this point.
        if (std::string(c.name) == "preset re-rolled with its own seed") c.options.seed = preset->seed;
        // One set of options may plan several renders, for example through variations. Each plan
        // gets a fresh session.
        for (const SoundPlan& plan : planRenders(c.options, preset, 0x5EEDu)) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(plan.generation().seed));
            PluginSession session(bundle(), StreamSetup{});
            for (const ParameterFlush& flush : hostFlushes(plan))
                session.send(flush, plan.mix, plan.muteMask);
            // Saving builds a preset from the chain the session now holds and sends it back as
            // overrides. The prediction must hold after that preset is reapplied.
            if (c.savePreset) {
                const Preset saved =
                    presetOfSound("take", plan.generation(), plan.mix, session.chain(), plan.muteMask);
                session.send(ParameterFlush{std::nullopt, presetOverrides(saved)}, saved.mix, plan.muteMask);
            }
            // After the restart, the chain is read back from the processor's saved state. memcmp
            // then demands bit-exact values, not near ones.
            session.restart();
            ASSERT_TRUE(session.chainFromPlugin()) << "the processor saves its chain in its state";
            const Chain played = session.chain();
            const Chain& expected = session.predictedChain();
            ASSERT_EQ(played.count, expected.count);
            for (int s = 0; s < played.count; ++s) {
                EXPECT_EQ(played.slots[s].type, expected.slots[s].type) << "slot " << s;
                EXPECT_EQ(0, std::memcmp(played.slots[s].values, expected.slots[s].values,
                                         sizeof played.slots[s].values))
                    << "slot " << s;
            }
        }
    }
}

} // namespace
} // namespace tovik::render
