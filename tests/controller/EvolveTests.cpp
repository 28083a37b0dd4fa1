// Variations through the controller: what a successful variation records and reports, what it
// keeps, and that a refused one changes nothing at all.

#include "ControllerFixture.h"

#include "model/Catalogue.h"
#include "model/Variations.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Steinberg;
using namespace tovik;
using namespace tovik::test;

namespace {

// A sound of the given modules (catalogue defaults) at a fixed seed.
Sound soundOf(std::initializer_list<int32_t> types, uint32_t seed = 0xBEEF) {
    // The fixed character, chaos and mix are set away from defaults so that the settings check in
    // LockedAndMutedSlotsAndTheSoundsSettingsAreKept can tell a kept value from a reset one.
    Sound s;
    s.character = 3;
    s.seed = seed;
    s.chaos = 0.35f;
    s.mix = 0.7f;
    int i = 0;
    // Types fill slots 0, 1, 2… in list order; slots past the list keep the defaults of a fresh
    // Sound.
    for (int32_t type : types) {
        PresetSlot& slot = s.slots[i++];
        slot.type = static_cast<float>(type);
        const ModuleDescriptor* module = findModule(type);
        // A type with no catalogue entry gives a loop bound of 0, so its values stay untouched;
        // soundOf({}) leaves every slot as Sound builds it, which the "no module in any slot" case
        // relies on.
        for (int j = 0; j < (module != nullptr ? module->paramCount : 0); ++j)
            slot.values[j] = module->params[j].defaultValue;
    }
    return s;
}

// The controller holds sound s as its recorded current sound.
IPtr<Controller> controllerWith(const Sound& s) {
    // Applying the sound, marking it Preset and pushing an undo step make it the recorded current
    // sound, so the controller starts with no unrecorded edits and a later evolve adds only its
    // variation.
    auto c = makeInitializedController();
    c->applySound(s);
    c->pendingOrigin = SoundOrigin::Preset;
    c->pushUndo();
    return c;
}

// What the pure variation makes of a sound.
Sound varied(const Sound& s, EvolveKind kind, float amount, uint32_t seed) {
    // varySlots works on VariationSlot arrays, so types and values are copied out of the sound and
    // back again afterwards.
    VariationSlot slots[kMaxSlots];
    for (int i = 0; i < kMaxSlots; ++i) {
        slots[i].type = s.slots[i].type;
        std::memcpy(slots[i].values, s.slots[i].values, sizeof slots[i].values);
    }
    // Locked and muted slots go in as one mask; the tests expect the controller's evolve to equal
    // this result, so it must hold the same slots fixed.
    varySlots(kind, amount, seed, s.lockMask | s.muteMask, slots);
    // Starting from a copy keeps seed, character, chaos, mix, masks and bypass as they were; only
    // types and values are replaced.
    Sound out = s;
    for (int i = 0; i < kMaxSlots; ++i) {
        out.slots[i].type = slots[i].type;
        std::memcpy(out.slots[i].values, slots[i].values, sizeof slots[i].values);
    }
    return out;
}

// Compares raw bytes, so two slots whose floats print alike but differ in bit pattern, such as
// 0.0f and -0.0f, count as different.
bool sameSlot(const PresetSlot& a, const PresetSlot& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(Evolve, RecordsTheSoundLeftAndTheVariation) {
    auto c = controllerWith(soundOf({kModuleDelay, kModuleReverb, kModuleChop}));
    // Changes slot 1's first value without pushing an undo step, so the sound no longer matches
    // its entry and evolve must first capture it.
    c->editParameter(slotValueParamId(1, 0), 0.9); // an unrecorded edit
    c->currentPresetName = "Before";
    // Taken after the edit, so left is the sound with the edit in it, the one the captured entry
    // must hold.
    const Sound left = c->snapshotSound();
    const uint32_t parent = c->currentSoundId;
    const size_t entries = c->history.size();
    const int32_t steps = c->undoCount;
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());

    ASSERT_TRUE(c->evolve(EvolveKind::Wilder, 2024));

    const Sound now = c->snapshotSound();
    // The expected sound is built with the controller's own evolveAmount and the same seed 2024,
    // so the variation must be deterministic for a given seed.
    EXPECT_TRUE(now == varied(left, EvolveKind::Wilder, c->evolveAmount, 2024));
    // Two new entries: the captured edits at index entries, then the variation after it.
    ASSERT_EQ(c->history.size(), entries + 2);
    const HistoryEntry& captured = c->history[entries];
    const HistoryEntry& variation = c->history[entries + 1];
    EXPECT_EQ(captured.origin, SoundOrigin::CapturedEdits);
    EXPECT_EQ(captured.parentId, parent);
    EXPECT_TRUE(captured.sound == left);
    EXPECT_EQ(variation.origin, SoundOrigin::Wilder);
    // The variation hangs off the captured entry, which in turn hangs off the entry that was
    // current before.
    EXPECT_EQ(variation.parentId, captured.id);
    EXPECT_TRUE(variation.sound == now);
    EXPECT_EQ(c->currentSoundId, variation.id);
    // One undo step for the capture and one for the variation.
    EXPECT_EQ(c->undoCount, steps + 2);
    EXPECT_TRUE(c->currentPresetName.empty());

    std::vector<Vst::ParamID> ids;
    // The host must be told of the changes; slot 1 value 0 is expected among the reported ids.
    ASSERT_TRUE(editIds(*handler, ids)) << editTrace(*handler);
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<Vst::ParamID>(slotValueParamId(1, 0))),
              ids.end());

    // A single undo lands on the captured edits, not on the preset before them.
    c->undo();
    EXPECT_TRUE(c->snapshotSound() == left);
}

TEST(Evolve, WithoutEditsOnlyTheVariationIsRecordedWithItsOrigin) {
    // Indexed by the numeric value of EvolveKind, so this order must match the enum's order.
    const SoundOrigin origins[] = {SoundOrigin::MoreRhythm, SoundOrigin::Wider, SoundOrigin::Softer,
                                   SoundOrigin::Wilder};
    for (int kind = 0; kind < kEvolveKindCount; ++kind) {
        // A fresh controller each round, so each kind starts from the same recorded sound with no
        // edits.
        auto c = controllerWith(soundOf({kModuleStutter, kModuleComb, kModuleDistortion}));
        const uint32_t parent = c->currentSoundId;
        const size_t entries = c->history.size();
        ASSERT_TRUE(c->evolve(static_cast<EvolveKind>(kind), 99)) << kind;
        ASSERT_EQ(c->history.size(), entries + 1) << kind;
        EXPECT_EQ(c->history.back().origin, origins[kind]);
        // With nothing to capture, the variation's parent is the entry that was current.
        EXPECT_EQ(c->history.back().parentId, parent);
    }
}

TEST(Evolve, LockedAndMutedSlotsAndTheSoundsSettingsAreKept) {
    Sound s =
        soundOf({kModuleChop, kModuleDelay, kModuleReverb, kModuleGlitch, kModuleComb, kModuleBitcrush});
    // Slots 1 and 3 locked; the mute mask adds slots 0 and 5, leaving slots 2 and 4 free to vary.
    s.lockMask = 0b001010;
    s.muteMask = 0b100001;
    s.bypass = true;
    for (int kind = 0; kind < kEvolveKindCount; ++kind) {
        // Three seeds per kind, so a kept slot cannot pass by chance on a single draw.
        for (uint32_t seed : {1u, 2u, 3u}) {
            auto c = controllerWith(s);
            ASSERT_TRUE(c->evolve(static_cast<EvolveKind>(kind), seed)) << kind;
            const Sound after = c->snapshotSound();
            // Exactly the locked or muted slots: 0, 1, 3 and 5.
            for (int i : {0, 1, 3, 5})
                EXPECT_TRUE(sameSlot(after.slots[i], s.slots[i])) << "kind " << kind << " slot " << i;
            EXPECT_EQ(after.lockMask, s.lockMask);
            EXPECT_EQ(after.muteMask, s.muteMask);
            EXPECT_EQ(after.bypass, s.bypass);
            EXPECT_EQ(after.seed, s.seed);
            EXPECT_EQ(after.character, s.character);
            EXPECT_EQ(after.chaos, s.chaos);
            EXPECT_EQ(after.mix, s.mix);
        }
    }
}

TEST(Evolve, InsertedModulesJoinTheChain) {
    {
        // Two modules leave slot 2 as the first empty one, where the inserted tremolo is expected.
        auto c = controllerWith(soundOf({kModuleDelay, kModuleReverb}));
        ASSERT_TRUE(c->evolve(EvolveKind::MoreRhythm, 5));
        EXPECT_EQ(c->chain.count, 3);
        EXPECT_EQ(c->chain.slots[2].type, kModuleTremolo);
        EXPECT_GT(c->chain.slots[2].values[0], 0.45f) << "RATE raised from its default";
        // The slot type parameter must follow the chain, so the host sees the inserted module too.
        EXPECT_DOUBLE_EQ(c->params[slotTypeParamId(2)], moduleTypeValue(kModuleTremolo));
    }
    {
        Sound s = soundOf(
            {kModuleDelay, kModuleReverb, kModulePhaser, kModuleDistortion, kModuleComb, kModuleRingMod});
        // Bit 5 locks the ring mod in the last slot; with every slot full, the tremolo must land
        // in slot 4 and leave the locked slot alone.
        s.lockMask = 1u << 5;
        auto c = controllerWith(s);
        ASSERT_TRUE(c->evolve(EvolveKind::MoreRhythm, 6));
        EXPECT_EQ(c->chain.slots[4].type, kModuleTremolo);
        EXPECT_EQ(c->chain.slots[5].type, kModuleRingMod);
    }
    {
        // A lone module: Wider is expected to put a chorus in slot 1.
        auto c = controllerWith(soundOf({kModuleChop}));
        ASSERT_TRUE(c->evolve(EvolveKind::Wider, 7));
        EXPECT_EQ(c->chain.count, 2);
        EXPECT_EQ(c->chain.slots[1].type, kModuleChorus);
        EXPECT_GT(c->chain.slots[1].values[3], 0.6f) << "SPREAD raised from its default";
    }
}

TEST(Evolve, RefusedVariationsChangeNothing) {
    struct Case {
        const char* what;
        Sound sound;
        // An int rather than EvolveKind, so the value 4 can be cast in to try a kind outside the
        // named ones.
        int32_t kind;
        double amount;
    };
    Sound ringOnly = soundOf({kModuleRingMod, kModuleDistortion});
    // A ring mod with its MIX at 0 in slot 0, and the distortion in slot 1 locked by 0b10, so
    // Softer has nothing it may soften.
    ringOnly.slots[0].values[1] = 0.0f; // MIX
    ringOnly.lockMask = 0b10;
    Sound allFixed = soundOf({kModuleDelay, kModuleChop});
    // Locks cover slots 0, 2 and 4 and mutes cover 1, 3 and 5, so all six slots are held.
    allFixed.lockMask = 0b010101;
    allFixed.muteMask = 0b101010;
    Sound spreadAtTop = soundOf({kModuleDelay});
    // SPREAD already at 1.0, so Wider has no room left to raise it.
    spreadAtTop.slots[0].values[4] = 1.0f; // SPREAD
    const Case cases[] = {
        {"amount 0", soundOf({kModuleDelay}), 3, 0.0},
        {"kind 4", soundOf({kModuleDelay}), 4, 0.5},
        {"every slot locked or muted", allFixed, 3, 0.5},
        {"no module in any slot", soundOf({}), 2, 0.5},
        {"softer over a silent ring mod", ringOnly, 2, 1.0},
        {"wider over a spread already at the top", spreadAtTop, 1, 0.5},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        auto c = controllerWith(t.sound);
        // Set before the handler is attached, so the "amount 0" case's own change reports nothing
        // to the handler that is checked.
        c->setEvolveAmount(t.amount);
        auto handler = owned(new host::ComponentHandler());
        c->setComponentHandler(handler.get());
        const Sound before = c->snapshotSound();
        const Chain chain = c->chain;
        const size_t entries = c->history.size();
        // Undo count, index and the change counter are all checked afterwards: a refused variation
        // must not even push an empty step.
        const int32_t steps = c->undoCount, index = c->undoIndex, counter = c->changeCounter;

        EXPECT_FALSE(c->evolve(static_cast<EvolveKind>(t.kind), 11));

        EXPECT_TRUE(c->snapshotSound() == before);
        EXPECT_TRUE(sameChain(c->chain, chain));
        EXPECT_EQ(c->history.size(), entries);
        EXPECT_EQ(c->undoCount, steps);
        EXPECT_EQ(c->undoIndex, index);
        EXPECT_EQ(c->changeCounter, counter);
        EXPECT_TRUE(handler->edits.empty());
    }
}

TEST(Evolve, SeedZeroDrawsAFreshVariationEachTime) {
    auto c = controllerWith(soundOf({kModuleDelay, kModuleGlitch}));
    // No seed is passed; after undo, the same sound evolved again must come out different from the
    // first draw.
    ASSERT_TRUE(c->evolve(EvolveKind::Wilder));
    const Sound first = c->snapshotSound();
    c->undo();
    ASSERT_TRUE(c->evolve(EvolveKind::Wilder));
    EXPECT_FALSE(c->snapshotSound() == first);
}
