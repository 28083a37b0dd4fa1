// The model operations the editor calls: new sounds, presets, sounds with locks and mutes,
// slot locks, the dirty flag, and the user preset file.

#include "ControllerFixture.h"

#include "model/Catalogue.h"
#include "presets/PresetLocation.h"
#include "presets/PresetText.h"

#include "hostlib/Strings.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <sys/stat.h>

using namespace Steinberg;
using namespace tovik;
using namespace tovik::test;

namespace {

// The chaos a character gives a seed, written out from its definition.
float expectedChaos(uint32_t seed, int32_t character) {
    // The seed is scrambled by a multiply, an xor of its upper bits into its lower ones and a
    // second multiply. Any change to these steps or constants makes every chaos check in the tests
    // below fail, so they must match the controller's draw exactly.
    uint32_t h = seed * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    // The low 24 bits of the final xor-shift become a fraction. Dividing by 16777215, the largest
    // 24-bit value, maps 0 to 0.0 and 0xFFFFFF to 1.0, so u always lies in [0, 1].
    const float u = static_cast<float>((h ^ (h >> 13)) & 0xFFFFFFu) / 16777215.0f;
    const CharacterProfile p = characterProfile(character);
    // u places chaos linearly between the character's low and high bounds. For example, u = 0.5
    // with bounds 0.2 and 0.6 gives 0.4.
    return p.chaosLow + u * (p.chaosHigh - p.chaosLow);
}

// Rebuilds the 32-bit seed from the two cached seed parameters. The tests use it to check that the
// parameters the host sees agree with the controller's seed.
uint32_t seedOfParams(const Controller& c) {
    const auto half = [](double v) { return seedHalfFromValue(v); };
    // The shift binds tighter than the or, so the high half fills bits 16 to 31 and the low half
    // bits 0 to 15. For example, halves 1 and 2 give 0x00010002.
    return half(c.params[kParamSeedHigh]) << 16 | half(c.params[kParamSeedLow]);
}

// Reads the whole file as raw bytes. A missing file yields an empty string, which the failed-write
// test relies on when it compares before and after.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test that touches the user file starts from an empty one.
class PresetFileTest : public ::testing::Test {
  protected:
    // Points the preset folder variable at the test folder before any controller is made, so
    // initialise reads the user file from there.
    void SetUp() override {
        ::setenv("TOVIK_PRESET_DIR", presetFolder().c_str(), 1);
        // Removing the file here is what makes each controller in a test start with zero user
        // presets.
        std::remove(presetFilePath().c_str());
    }
    // The variable is set again because the failed-write test redirects it under a plain file.
    // Without this, the remove below would not reach the file the next test reads.
    void TearDown() override {
        ::setenv("TOVIK_PRESET_DIR", presetFolder().c_str(), 1);
        std::remove(presetFilePath().c_str());
    }
};

} // namespace

// The processor starts at chaos 0.5 in character 1 from a seed of its own; the controller's first
// draw is made the same way, so the processor's seed alone turns it into the chain that plays.
TEST(NewSound, InitializeStartsWithAProvisionalSoundDrawnAsTheProcessorDrawsItsOwn) {
    // Character 1 and chaos 0.5 match the processor's defaults, so the controller's own draw from
    // the same seed builds the same chain.
    auto c = makeInitializedController();
    EXPECT_EQ(c->character, 1);
    ASSERT_NE(c->currentSeed, 0u);
    EXPECT_TRUE(c->soundProvisional());
    // Before the processor reports a seed, the local seed and the current one are the same draw,
    // and the sound stays provisional.
    EXPECT_EQ(c->localSeed, c->currentSeed);
    EXPECT_EQ(seedOfParams(*c), c->currentSeed);
    EXPECT_EQ(c->params[kParamChaos], 0.5);
    EXPECT_EQ(c->lastChaos, 0.5f);
    EXPECT_TRUE(sameChain(c->chain, generated(c->currentSeed, 0.5f, 1)));
    // Slots past the chain's count must report the value of module type 0, so the host never shows
    // a stale type there.
    for (int k = 0; k < kMaxSlots; ++k)
        EXPECT_DOUBLE_EQ(c->params[slotTypeParamId(k)],
                         moduleTypeValue(k < c->chain.count ? c->chain.slots[k].type : 0));
    EXPECT_DOUBLE_EQ(c->params[kParamCharacter], 0.25);
    EXPECT_DOUBLE_EQ(c->params[kParamMix], 1.0);
    // The locally drawn chain still waits to be replaced by the one the processor plays.
    EXPECT_TRUE(c->localChainPending);
    EXPECT_TRUE(c->currentPresetName.empty());
    // The factory list has a fixed size here; the later tests compare it against this count and
    // against the program list.
    EXPECT_EQ(c->factoryPresets.size(), 206);
}

TEST(NewSound, CharacterButtonReportsMutesThenCharacterChaosAndSeed) {
    auto c = makeInitializedController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    // Every mute is set so the test can see newRandomSound clear all six of them and report each
    // one.
    for (int i = 0; i < 6; ++i)
        c->params[muteParamId(i)] = 1.0;
    c->currentPresetName = "Old";

    c->newRandomSound(kCharacterDrift);

    std::vector<Vst::ParamID> ids;
    ASSERT_TRUE(editIds(*handler, ids)) << editTrace(*handler);
    // The six mute ids 44 to 49 come first, then four more. By the checks below, id 1 carries
    // chaos and id 3 the high seed half.
    EXPECT_EQ(ids, (std::vector<Vst::ParamID>{44, 45, 46, 47, 48, 49, 6, 1, 3, 4}));
    EXPECT_EQ(c->character, kCharacterDrift);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c->params[muteParamId(i)], 0.0);
    EXPECT_EQ(static_cast<float>(c->params[kParamChaos]), expectedChaos(c->currentSeed, kCharacterDrift));
    EXPECT_EQ(seedOfParams(*c), c->currentSeed);
    EXPECT_TRUE(c->currentPresetName.empty());
    // The performEdit values are the cached ones.
    EXPECT_EQ(handler->edits[3 * 7 + 1].value, c->params[kParamChaos]);
    // k = 8 is the ninth reported id, id 3, which must carry the cached high seed half.
    EXPECT_EQ(handler->edits[3 * 8 + 1].value, c->params[kParamSeedHigh]);
    c->setComponentHandler(nullptr);
}

TEST(NewSound, RerollKeepsCharacterAndLockedSlots) {
    auto c = makeInitializedController();
    // A fixed character is chosen first so the reroll can be shown to keep it.
    c->newRandomSound(kCharacterDestroy);
    const Chain before = c->chain;
    ASSERT_GE(before.count, 1);
    // Slot 0 is locked so the reroll has to carry it over unchanged.
    c->toggleSlotLock(0);
    // The randomize parameter is raised as a host button would raise it; the reroll must drop it
    // back to 0.
    c->params[kParamRandomize] = 1.0;
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());

    c->rerollSound();

    std::vector<Vst::ParamID> ids;
    ASSERT_TRUE(editIds(*handler, ids)) << editTrace(*handler);
    // Unlike a character button, a reroll leaves the character as it is. So after the mutes only
    // ids 1, 3 and 4 are reported.
    EXPECT_EQ(ids, (std::vector<Vst::ParamID>{44, 45, 46, 47, 48, 49, 1, 3, 4}));
    EXPECT_EQ(c->character, kCharacterDestroy);
    EXPECT_EQ(c->params[kParamRandomize], 0.0);
    const auto chaos = static_cast<float>(c->params[kParamChaos]);
    // The expected chain is drawn from the new seed and chaos, starting from the old chain with a
    // lock mask of 1.
    EXPECT_TRUE(sameChain(c->chain, generated(c->currentSeed, chaos, kCharacterDestroy, before, 1)));
    // Comparing the raw bytes catches any change to the locked slot, even a difference of the sign
    // of zero in one of its values.
    EXPECT_EQ(std::memcmp(&c->chain.slots[0], &before.slots[0], sizeof(Slot)), 0) << "locked slot kept";
    EXPECT_DOUBLE_EQ(c->params[slotTypeParamId(0)], moduleTypeValue(before.slots[0].type))
        << "slot cache synced";
    c->setComponentHandler(nullptr);
}

TEST(Presets, ApplyPresetBuildsTheChainAndReportsEveryField) {
    auto c = makeInitializedController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());

    // Each field is set outside its range so applyPreset's limiting of every kind of field is
    // checked in one pass.
    Preset p;
    p.name = "Gap";
    p.character = kCharacterSpace;
    p.seed = 0x00010002;
    p.chaos = 1.5f;
    p.mix = 0.25f;
    p.slots[0].type = 2.6f; // rounds to 3
    p.slots[0].values[0] = -1.0f;
    p.slots[0].values[1] = std::numeric_limits<float>::quiet_NaN();
    p.slots[0].values[7] = 0.5f;
    p.slots[1].type = -1.0f;
    p.slots[1].values[0] = 0.9f; // kept in the chain, not shown: the slot is empty
    p.slots[2].type = 40.0f;     // limited to 17
    p.slots[2].values[4] = 2.0f;
    p.slots[4].type = std::numeric_limits<float>::quiet_NaN();

    c->applyPreset(p);

    // Slot 4's NaN type counts as empty, so the last used slot is index 2 and the count is 3.
    EXPECT_EQ(c->chain.count, 3);
    EXPECT_EQ(c->chain.slots[0].type, kModuleDelay);
    EXPECT_EQ(c->chain.slots[1].type, kModuleNone);
    EXPECT_EQ(c->chain.slots[2].type, kModuleSkew);
    EXPECT_EQ(c->chain.slots[4].type, kModuleNone);
    // A value below 0 and a NaN value both come out as 0; the in-range 0.5 passes through
    // untouched.
    EXPECT_EQ(c->chain.slots[0].values[0], 0.0f);
    EXPECT_EQ(c->chain.slots[0].values[1], 0.0f);
    EXPECT_EQ(c->chain.slots[0].values[7], 0.5f);
    // A value of 2.0 is limited to 1.0.
    EXPECT_EQ(c->chain.slots[2].values[4], 1.0f);
    EXPECT_EQ(c->currentSeed, 0x00010002u);
    EXPECT_EQ(c->localSeed, 0x00010002u);
    // The chaos of 1.5 is held at 1.0.
    EXPECT_EQ(c->lastChaos, 1.0f);
    // A preset gives the whole chain, so nothing waits on the processor's draw any longer.
    EXPECT_FALSE(c->localChainPending);
    EXPECT_EQ(c->currentPresetName, "Gap");
    EXPECT_EQ(c->character, kCharacterSpace);
    // The character parameter reads 0.25 here, the same value the initialised controller showed.
    EXPECT_DOUBLE_EQ(c->params[kParamCharacter], 0.25);
    EXPECT_DOUBLE_EQ(c->params[kParamMix], 0.25);
    EXPECT_EQ(seedOfParams(*c), 0x00010002u);
    EXPECT_EQ(c->params[slotValueParamId(0, 7)], 0.5);
    EXPECT_EQ(c->params[slotValueParamId(1, 0)], 0.0) << "empty slots read 0 in the cache";

    std::vector<Vst::ParamID> ids;
    ASSERT_TRUE(editIds(*handler, ids)) << editTrace(*handler);
    // The header ids come first. Then, for each slot i, come its type id 7 + 6i, its first five
    // values at 8 + 6i to 12 + 6i, and its last three values at 50 + 3i to 52 + 3i. Slot 0, for
    // example, uses 7, 8 to 12 and 50 to 52.
    std::vector<Vst::ParamID> expected = {6, 1, 2, 3, 4};
    for (int i = 0; i < 6; ++i) {
        expected.push_back(7 + 6 * i);
        for (int j = 0; j < 5; ++j)
            expected.push_back(8 + 6 * i + j);
        for (int j = 0; j < 3; ++j)
            expected.push_back(50 + 3 * i + j);
    }
    EXPECT_EQ(ids, expected);
    // Index 3 * 1 + 1 is the perform of the second reported id, id 1, which is chaos.
    EXPECT_EQ(handler->edits[3 * 1 + 1].value, 1.0) << "chaos reported clamped";
    // The five header ids are followed by nine ids per slot, so the 14th reported id is slot 1's
    // type id, 13.
    EXPECT_EQ(handler->edits[3 * (5 + 9 * 1) + 1].value, 0.0) << "type of the empty middle slot";

    // A preset without a seed gets one.
    Preset unseeded = p;
    // A seed of 0 means the preset carries none, so applyPreset has to draw a nonzero seed of its
    // own.
    unseeded.seed = 0;
    c->applyPreset(unseeded);
    EXPECT_NE(c->currentSeed, 0u);
    EXPECT_EQ(seedOfParams(*c), c->currentSeed);
    c->setComponentHandler(nullptr);
}

TEST(Presets, FactoryPresetPlaysItsSlots) {
    auto c = makeInitializedController();
    ASSERT_GT(c->factoryPresets.size(), 0);
    const Preset& first = c->factoryPresets[0];
    c->applyPreset(first);
    const Preset back = c->makePresetFromCurrent(first.name);
    EXPECT_EQ(back.seed, first.seed);
    EXPECT_EQ(back.character, first.character);
    for (int i = 0; i < 6; ++i) {
        // Preset types are floats and are rounded to the nearest whole type. For example, 2.6 +
        // 0.5 floors to 3. Values are compared only for slots that hold a module.
        EXPECT_EQ(back.slots[i].type, std::floor(first.slots[i].type + 0.5f)) << i;
        if (back.slots[i].type != 0.0f) {
            EXPECT_EQ(std::memcmp(back.slots[i].values, first.slots[i].values, sizeof first.slots[i].values),
                      0);
        }
    }
}

TEST(Sounds, ApplySoundSetsLocksMutesAndBypassAndSnapshotReturnsIt) {
    auto c = makeInitializedController();
    Sound s;
    s.character = kCharacterMicro;
    s.seed = 424242;
    s.chaos = 0.125f;
    s.mix = 0.5f;
    s.slots[0].type = kModuleChorus;
    for (int j = 0; j < 8; ++j)
        s.slots[0].values[j] = 0.1f * static_cast<float>(j);
    s.slots[2].type = kModuleRingMod;
    s.slots[2].values[0] = 1.0f;
    s.lockMask = 0b000101;
    s.muteMask = 0b000010;
    s.bypass = true;
    // restoring starts false so the test can check that applySound leaves it false.
    c->restoring = false;

    c->applySound(s);

    EXPECT_FALSE(c->restoring);
    // A lock mask of 0b000101 locks slots 0 and 2, which reads back as 5.
    EXPECT_EQ(c->lockMask(), 5u);
    EXPECT_EQ(c->params[kParamBypass], 1.0);
    EXPECT_EQ(c->params[muteParamId(1)], 1.0);
    EXPECT_EQ(c->params[muteParamId(0)], 0.0);
    const Sound back = c->snapshotSound();
    // The snapshot must equal the applied sound in every field that equality compares.
    EXPECT_TRUE(back == s);
    EXPECT_TRUE(back.name.empty());

    Sound wide = s;
    // 200 exceeds six bits and comes back as 63, with every slot locked. Masking 200 with 63 would
    // give 8, so the value is limited rather than masked.
    wide.lockMask = 200;
    c->applySound(wide);
    EXPECT_EQ(c->lockMask(), 63u);
}

TEST(Sounds, EqualityLooksAtWhatIsHeard) {
    Sound a;
    a.seed = 9;
    a.slots[1].type = 4.0f;
    a.slots[1].values[2] = 0.5f;
    struct Case {
        const char* what;
        void (*change)(Sound&);
        bool equal;
    };
    // Name and instrument do not count toward equality. Every audible field does, down to a
    // difference of 1e-9.
    const Case cases[] = {
        {"name", [](Sound& s) { s.name.assign(3, 'x'); }, true},
        {"instrument", [](Sound& s) { s.instrument.assign(4, 'b'); }, true},
        {"seed", [](Sound& s) { s.seed = 10; }, false},
        {"character", [](Sound& s) { s.character = 1; }, false},
        {"chaos", [](Sound& s) { s.chaos = 0.51f; }, false},
        {"mix", [](Sound& s) { s.mix = 0.9f; }, false},
        {"lock mask", [](Sound& s) { s.lockMask = 1; }, false},
        {"mute mask", [](Sound& s) { s.muteMask = 32; }, false},
        {"bypass", [](Sound& s) { s.bypass = true; }, false},
        {"a slot value", [](Sound& s) { s.slots[5].values[7] = 1e-9f; }, false},
        {"-0 against 0 in a slot", [](Sound& s) { s.slots[0].values[0] = -0.0f; }, false},
    };
    for (const Case& t : cases) {
        Sound b = a;
        t.change(b);
        EXPECT_EQ(a == b, t.equal) << t.what;
    }
}

TEST(Sounds, PresetFromCurrentTakesOnlyUsedSlots) {
    // Without initialise the controller has no current seed yet, which the seed checks below
    // depend on.
    auto c = makeController(); // not initialised: no seed yet
    c->chain = makeChain({{kModuleFlanger, 0.3f}, {kModuleNone, 0.6f}, {kModuleComb, 0.9f}});
    // This slot lies past the chain's count, so makePresetFromCurrent must ignore its type.
    c->chain.slots[4].type = kModuleChop; // beyond the count
    c->params[kParamChaos] = 0.7;
    c->params[kParamMix] = 0.2;
    c->character = 4;

    const Preset p = c->makePresetFromCurrent("Name");
    EXPECT_EQ(p.name, "Name");
    EXPECT_NE(p.seed, 0u) << "a controller without a seed draws one";
    EXPECT_EQ(p.character, 4);
    EXPECT_EQ(p.chaos, 0.7f);
    EXPECT_EQ(p.mix, 0.2f);
    EXPECT_EQ(p.slots[0].type, static_cast<float>(kModuleFlanger));
    EXPECT_EQ(p.slots[0].values[3], 0.3f);
    // A kModuleNone slot inside the count is saved as type 0 with its values zeroed, even though
    // the chain held 0.6 there.
    EXPECT_EQ(p.slots[1].type, 0.0f);
    EXPECT_EQ(p.slots[1].values[0], 0.0f) << "an empty slot keeps no values";
    EXPECT_EQ(p.slots[2].type, static_cast<float>(kModuleComb));
    EXPECT_EQ(p.slots[4].type, 0.0f);

    // With no current seed, the local seed is the one saved.
    c->localSeed = 17;
    EXPECT_EQ(c->makePresetFromCurrent("").seed, 17u);
    // Once both seeds are set, the current seed wins over the local one.
    c->currentSeed = 18;
    EXPECT_EQ(c->makePresetFromCurrent("").seed, 18u);
}

TEST(Locks, ToggleFlipsOneBitAndLeavesTheChain) {
    auto c = makeInitializedController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    // Mask 9 locks slots 0 and 3. Toggling slot 2 sets bit 2, giving 13.
    c->params[kParamLockedSlots] = lockMaskValue(9);
    const Chain before = c->chain;

    c->toggleSlotLock(2);
    EXPECT_EQ(c->lockMask(), 9u | 4u);
    // A toggle is reported as a single begin, perform and end on id 43.
    EXPECT_EQ(editTrace(*handler), "b43 p43 e43");
    c->toggleSlotLock(2);
    // The second toggle clears the same bit and restores the exact cached value.
    EXPECT_DOUBLE_EQ(c->params[kParamLockedSlots], lockMaskValue(9));
    handler->edits.clear();
    // Indices past the last slot and below 0 are ignored, with nothing sent to the host.
    c->toggleSlotLock(6);
    c->toggleSlotLock(-1);
    EXPECT_TRUE(handler->edits.empty());
    EXPECT_TRUE(sameChain(c->chain, before));
    c->setComponentHandler(nullptr);
}

TEST(Dirty, MarkDirtyCountsAndTellsAHandlerThatCanHear) {
    auto c = makeInitializedController();
    const int32_t start = c->changeCounter;
    // Without a handler, markDirty still counts the change.
    c->markDirty();
    EXPECT_EQ(c->changeCounter, start + 1);

    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    c->markDirty();
    EXPECT_EQ(handler->dirtyCalls, 1);
    EXPECT_EQ(c->changeCounter, start + 2);
    // Two references remain, the test's and the controller's. Any other interface queried during
    // markDirty has already been released.
    EXPECT_EQ(handler->refs(), 2u) << "the handler2 reference was released";
    c->setComponentHandler(nullptr);
    // Clearing the handler drops the controller's reference.
    EXPECT_EQ(handler->refs(), 1u);
}

TEST_F(PresetFileTest, SaveReplaceAndDeleteRewriteTheUserFile) {
    auto c = makeInitializedController();
    ASSERT_EQ(c->userPresets.size(), 0);
    // An empty name neither adds a preset nor writes the file.
    c->saveUserPreset("");
    EXPECT_EQ(c->userPresets.size(), 0) << "an empty name is ignored";

    c->saveUserPreset("Kept");
    // The reroll gives "Second" a different sound from "Kept".
    c->rerollSound();
    c->saveUserPreset("Second");
    ASSERT_EQ(c->userPresets.size(), 2);
    EXPECT_EQ(c->currentPresetName, "Second");
    const Chain second = c->chain;

    // Another instance sees the file and plays the preset as it was saved.
    auto other = makeInitializedController();
    ASSERT_EQ(other->userPresets.size(), 2);
    ASSERT_EQ(other->userPresets.findByName("Second"), 1);
    other->applyPreset(other->userPresets[1]);
    ASSERT_EQ(other->chain.count, second.count);
    for (int i = 0; i < second.count; ++i) {
        EXPECT_EQ(other->chain.slots[i].type, second.slots[i].type);
        for (int j = 0; j < 8; ++j) // the file keeps four decimals
            EXPECT_NEAR(other->chain.slots[i].values[j], second.slots[i].values[j], 5e-5);
    }
    // The seed is stored exactly; only the slot values lose precision in the file.
    EXPECT_EQ(other->currentSeed, c->currentSeed);

    c->rerollSound();
    // Saving under an existing name replaces that preset in place at index 0, with the new seed.
    c->saveUserPreset("Kept");
    EXPECT_EQ(c->userPresets.size(), 2) << "the same name replaces";
    EXPECT_EQ(c->userPresets[0].seed, c->currentSeed);

    // Deleting the preset now playing, "Kept", clears the current preset name.
    ASSERT_TRUE(c->deleteUserPreset(0));
    EXPECT_TRUE(c->currentPresetName.empty());
    // An index past the end is refused and leaves the file unchanged.
    EXPECT_FALSE(c->deleteUserPreset(5));
    std::vector<Preset> onDisk;
    parsePresetText(fileText(presetFilePath()), onDisk);
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_EQ(onDisk[0].name, "Second");
}

// Two instances of a session share the file, each with the list it read when it started:
// neither writes away what the other saved, and a delete takes out the preset by its name.
TEST_F(PresetFileTest, TwoInstancesSavingInTurnKeepEachOthersPresets) {
    // Both controllers read the same empty file when they start.
    auto first = makeInitializedController();
    auto second = makeInitializedController();
    first->saveUserPreset("From First");
    // The second save keeps "From First", which the second controller never read at start.
    second->saveUserPreset("From Second");
    first->rerollSound();
    first->saveUserPreset("First Again");

    const auto names = [] {
        std::vector<Preset> onDisk;
        parsePresetText(fileText(presetFilePath()), onDisk);
        std::vector<std::string> out;
        for (const Preset& p : onDisk)
            out.push_back(p.name);
        return out;
    };
    // Each save writes the file in the order the presets were first saved.
    EXPECT_EQ(names(), (std::vector<std::string>{"From First", "From Second", "First Again"}));
    // After saving, a controller's list is the file's contents, not just what it read at start.
    EXPECT_EQ(first->userPresets.size(), 3) << "the list is what the file holds";
    EXPECT_EQ(first->currentPresetName, "First Again");

    // The second instance still lists two; the one it deletes goes by name, the rest stay.
    ASSERT_EQ(second->userPresets.size(), 2);
    ASSERT_EQ(second->userPresets[0].name, "From First");
    // Index 0 of the second controller's list is "From First". The delete removes that name from
    // the file and keeps "First Again", which this list has never held.
    ASSERT_TRUE(second->deleteUserPreset(0));
    EXPECT_EQ(names(), (std::vector<std::string>{"From Second", "First Again"}));
    // Deleting what another instance already deleted changes nothing else.
    ASSERT_TRUE(first->deleteUserPreset(first->userPresets.findByName("From Second")));
    // After its own delete, the second controller's list matches the file from before the first
    // controller's delete.
    ASSERT_EQ(second->userPresets.findByName("From Second"), 0);
    // "From Second" is already gone from the file, yet the delete still succeeds and leaves "First
    // Again" alone.
    ASSERT_TRUE(second->deleteUserPreset(0));
    EXPECT_EQ(names(), (std::vector<std::string>{"First Again"}));
}

// The host's program list and the editor could not tell a user preset under a factory name
// from the factory one: saving never takes such a name, whoever asks.
TEST_F(PresetFileTest, SavingUnderAFactoryNameTakesTheNextFreeOne) {
    auto c = makeInitializedController();
    ASSERT_GT(c->factoryPresets.size(), 1);
    const std::string factoryName = c->factoryPresets[1].name;
    // The factory name is taken, so the preset is stored as the name with " 2" and its index is
    // returned.
    EXPECT_EQ(c->saveUserPreset(factoryName), 0);
    // The surrounding spaces and the '=' are dropped from the name. The bare name and " 2" are
    // both taken, so " 3" is used.
    EXPECT_EQ(c->saveUserPreset(" " + factoryName + "= "), 1);
    EXPECT_EQ(c->userPresets[0].name, factoryName + " 2");
    EXPECT_EQ(c->userPresets[1].name, factoryName + " 3");
    EXPECT_EQ(c->currentPresetName, factoryName + " 3");
    // No user preset may share a name with any factory preset.
    for (int i = 0; i < c->userPresets.size(); ++i)
        EXPECT_LT(c->factoryPresets.findByName(c->userPresets[i].name), 0);
}

TEST_F(PresetFileTest, RenameKeepsOtherInstancesPresetsAndTheNamesApart) {
    auto c = makeInitializedController();
    c->saveUserPreset("Night Bus");
    c->rerollSound();
    c->saveUserPreset("Other");
    // This controller reads the two presets saved above, then adds "Elsewhere" to the file.
    auto other = makeInitializedController();
    other->saveUserPreset("Elsewhere");
    c->applyPreset(c->userPresets[0]);
    const uint32_t seed = c->userPresets[0].seed;

    // Rename returns the preset's index, here 0.
    EXPECT_EQ(c->renameUserPreset(0, "Day Bus"), 0);
    EXPECT_EQ(c->currentPresetName, "Day Bus") << "the playing preset's name follows";
    EXPECT_EQ(c->userPresets[0].seed, seed) << "renaming keeps the sound";
    // "Other" belongs to another preset, so the rename takes some other name; the on-disk check
    // below shows that "Other" stays with its owner.
    EXPECT_EQ(c->renameUserPreset(0, "Other"), 0);
    // A factory name is never taken; the next free suffix, " 2", is used instead.
    EXPECT_EQ(c->renameUserPreset(0, c->factoryPresets[0].name), 0);
    // Renaming to the name the preset already holds keeps it, with no further suffix.
    EXPECT_EQ(c->renameUserPreset(0, c->factoryPresets[0].name + " 2"), 0) << "its own name";
    std::vector<Preset> onDisk;
    parsePresetText(fileText(presetFilePath()), onDisk);
    // Rename writes over the file's contents, so "Elsewhere" from the other controller survives.
    ASSERT_EQ(onDisk.size(), 3u);
    EXPECT_EQ(onDisk[0].name, c->factoryPresets[0].name + " 2");
    EXPECT_EQ(onDisk[1].name, "Other");
    EXPECT_EQ(onDisk[2].name, "Elsewhere");
    EXPECT_EQ(c->currentPresetName, onDisk[0].name);

    // One another instance has deleted meanwhile is gone; nothing is renamed.
    ASSERT_EQ(other->userPresets.findByName("Other"), 1);
    // The other controller's list still shows "Other" at index 1 after this delete.
    ASSERT_TRUE(c->deleteUserPreset(1));
    // The preset at that index is no longer in the file, so the rename fails with -1 and writes no
    // "Ghost".
    EXPECT_EQ(other->renameUserPreset(1, "Ghost"), -1);
    EXPECT_EQ(other->userPresets.findByName("Ghost"), -1);
    // An index past the end also gives -1.
    EXPECT_EQ(c->renameUserPreset(5, "Nowhere"), -1);
}

// Files from older versions may hold a name twice: a delete takes the copy that was chosen.
TEST_F(PresetFileTest, DeletingARepeatedNameTakesTheChosenCopy) {
    // The file is written directly with a repeated name, as no save would allow.
    std::vector<Preset> list(3);
    const char* names[] = {"Twice", "Between", "Twice"};
    for (int i = 0; i < 3; ++i) {
        list[static_cast<std::size_t>(i)].name = names[i];
        list[static_cast<std::size_t>(i)].seed = 100u + static_cast<uint32_t>(i);
    }
    ASSERT_TRUE(writePresetFile(presetFilePath(), list));
    auto c = makeInitializedController();
    ASSERT_EQ(c->userPresets.size(), 3);
    // Index 2 is the second "Twice". Only that copy goes; the first one, with seed 100, stays.
    ASSERT_TRUE(c->deleteUserPreset(2));
    std::vector<Preset> onDisk;
    parsePresetText(fileText(presetFilePath()), onDisk);
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[0].seed, 100u);
    EXPECT_EQ(onDisk[1].seed, 101u);
}

TEST_F(PresetFileTest, AFailedWriteKeepsThePreviousFileAndTheSessionGoesOn) {
    // The first save succeeds, giving a file to compare against after the failed write.
    auto c = makeInitializedController();
    c->saveUserPreset("On Disk");
    const std::string path = presetFilePath();
    const std::string before = fileText(path);
    ASSERT_FALSE(before.empty());

    // The preset folder becomes unusable: a plain file stands where a folder is needed.
    const std::string blocker = presetFolder() + "/blocker";
    { std::ofstream(blocker) << "x"; }
    ::setenv("TOVIK_PRESET_DIR", (blocker + "/sub").c_str(), 1);
    // The folder now lies under a plain file, so the next write cannot create it.
    c->rerollSound();
    c->saveUserPreset("Lost");
    // The save still changes the list and the current name in memory.
    EXPECT_EQ(c->userPresets.size(), 2) << "the list changes in memory";
    EXPECT_EQ(c->currentPresetName, "Lost");
    // The earlier file is byte for byte unchanged.
    EXPECT_EQ(fileText(path), before);
    // TearDown resets the folder variable; only the blocker file needs removing here.
    std::remove(blocker.c_str());
}

TEST_F(PresetFileTest, PresetListsAreReadOncePerController) {
    auto c = makeInitializedController();
    EXPECT_EQ(c->userPresets.size(), 0);
    Preset written;
    written.name = "Later";
    written.seed = 5;
    // The file is written after the controller has already read the empty one.
    ASSERT_TRUE(writePresetFile(presetFilePath(), {written}));
    ASSERT_EQ(c->terminate(), kResultOk);
    auto application = owned(new host::HostApplication());
    // A second initialise on the same object reads neither list again. The user list stays empty
    // and the factory list is not doubled.
    ASSERT_EQ(c->initialize(static_cast<Vst::IHostApplication*>(application.get())), kResultOk);
    EXPECT_EQ(c->userPresets.size(), 0);
    EXPECT_EQ(c->factoryPresets.size(), 206);
    // A fresh controller reads the file and finds the one preset.
    EXPECT_EQ(makeInitializedController()->userPresets.size(), 1);
}

// Saving and deleting user presets changes the host's program list: the host is asked to read
// the program parameter's range and texts again and told that the list changed; the program
// parameter points at the preset just saved, so a host that reloads the selected program after
// the change plays the same sound. Selecting a program plays it as the preset bar does.
TEST_F(PresetFileTest, UserPresetsChangeTheHostsProgramList) {
    auto c = makeInitializedController();
    IPtr<host::ComponentHandler> handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    const int factory = c->factoryPresets.size();
    // With no user presets, the host's programs are exactly the factory presets.
    ASSERT_EQ(c->programCount(), factory);

    c->saveUserPreset("Mine");
    ASSERT_EQ(c->programCount(), factory + 1);
    // A single save sends one list-changed notice, naming the id of program list 0.
    ASSERT_EQ(handler->programListChanges.size(), 1u);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(c->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(handler->programListChanges[0], list.id);
    EXPECT_EQ(list.programCount, factory + 1);
    ASSERT_FALSE(handler->restarts.empty());
    // The restart flags tell the host to read parameter titles again.
    EXPECT_NE(handler->restarts.back() & Vst::kParamTitlesChanged, 0);
    // The program parameter points at the new preset, which comes right after the factory programs
    // at index factory.
    EXPECT_EQ(c->programFromValue(c->getParamNormalized(kParamProgram)), factory);
    Vst::String128 name{};
    ASSERT_EQ(c->getProgramName(list.id, factory, name), kResultOk);
    EXPECT_EQ(host::toAscii(name), "Mine");
    Vst::ParameterInfo info{};
    ASSERT_EQ(c->getParameterInfo(kParamProgram, info), kResultOk);
    // The step count is one less than the program count: factory + 1 programs give factory steps.
    EXPECT_EQ(info.stepCount, factory);
    const uint32_t mineSeed = c->currentSeed;
    const Chain mine = c->chain;

    // Program 3, then the user preset again, from the host's menu.
    c->setParamNormalized(kParamProgram, c->valueOfProgram(3));
    EXPECT_EQ(c->currentPresetName, c->factoryPresets[3].name);
    EXPECT_EQ(c->currentSeed, c->factoryPresets[3].seed);
    handler->edits.clear();
    // The normalised value 1.0 selects the last program, the user preset just saved.
    c->setParamNormalized(kParamProgram, 1.0);
    EXPECT_EQ(c->currentPresetName, "Mine");
    EXPECT_EQ(c->currentSeed, mineSeed);
    EXPECT_EQ(c->chain.count, mine.count);
    std::vector<Vst::ParamID> ids;
    ASSERT_TRUE(editIds(*handler, ids)) << editTrace(*handler);
    // The first edit reported is the character, as with applyPreset.
    EXPECT_EQ(ids.front(), static_cast<Vst::ParamID>(kParamCharacter))
        << "reported as the preset bar reports";

    ASSERT_TRUE(c->deleteUserPreset(0));
    // After the delete, the index that held "Mine" is out of range for the program names.
    EXPECT_EQ(c->programCount(), factory);
    EXPECT_EQ(handler->programListChanges.size(), 2u);
    EXPECT_EQ(c->getProgramName(list.id, factory, name), kInvalidArgument);
    ASSERT_EQ(c->getParameterInfo(kParamProgram, info), kResultOk);
    EXPECT_EQ(info.stepCount, factory - 1);
    c->setComponentHandler(nullptr);
}

namespace {

// A host that hands every edit straight back to the controller from inside performEdit, as
// Ardour does, and notes whether the controller asked it to restart while that was going on.
class EchoingHandler final : public Vst::IComponentHandler, public host::RefCounted {
  public:
    // The controller is held by reference, so it has to outlive the handler.
    explicit EchoingHandler(Controller& c) : controller(c) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        // Only FUnknown and IComponentHandler are answered. A query for any other interface gets
        // kNoInterface, and obj is set to null.
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid)) {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TOVIK_HOST_REFCOUNT
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override {
        ++edits;
        // The value is narrowed to float before it is handed back. This is why the checks below
        // allow float-sized error.
        controller.setParamNormalized(id, static_cast<float>(value));
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override {
        // Restarts are only counted, so the test can require that a program change asks for none.
        ++restarts;
        return kResultOk;
    }
    Controller& controller;
    int edits = 0;
    int restarts = 0;
};

} // namespace

// Ardour echoes each reported field of a preset while the rest are still to come. The echo of
// the first seed half must not regenerate the chain from half a seed, and a program change must
// not ask the host to restart (Ardour 7 never returns from that inside its program change).
TEST(Presets, AHostEchoingEveryEditGetsThePresetWhole) {
    auto c = makeInitializedController();
    IPtr<EchoingHandler> handler = owned(new EchoingHandler(*c));
    c->setComponentHandler(handler.get());
    // The first, a middle and the last of the 206 factory programs.
    for (const int program : {0, 57, 205}) {
        SCOPED_TRACE(program);
        const Preset& preset = c->factoryPresets[program];
        // The counter is reset for each program so that every program change is checked on its
        // own.
        handler->restarts = 0;
        c->setParamNormalized(kParamProgram, c->valueOfProgram(program));
        EXPECT_GT(handler->edits, 0);
        EXPECT_EQ(handler->restarts, 0);
        EXPECT_EQ(c->currentSeed, preset.seed);
        EXPECT_EQ(seedOfParams(*c), preset.seed);
        EXPECT_EQ(c->character, preset.character);
        for (int i = 0; i < kMaxSlots; ++i) {
            // Preset types are rounded to whole module types, as applyPreset rounds them.
            const auto type = static_cast<int32_t>(std::lround(preset.slots[i].type));
            EXPECT_EQ(i < c->chain.count ? c->chain.slots[i].type : 0, type) << i;
            EXPECT_NEAR(c->params[slotTypeParamId(i)], moduleTypeValue(type), 1e-6) << i;
            for (int j = 0; type != 0 && j < kSlotValues; ++j)
                EXPECT_FLOAT_EQ(c->chain.slots[i].values[j], preset.slots[i].values[j]) << i << " " << j;
        }
    }
    c->setComponentHandler(nullptr);
}

// The program the host chose comes back with the project, whichever state the host hands over
// first; the processor's state names no program and leaves it alone.
TEST(Presets, TheChosenProgramIsSavedWithTheControllerState) {
    auto c = makeInitializedController();
    // Program 57 is chosen so the reload can be told apart from a default program.
    c->setParamNormalized(kParamProgram, c->valueOfProgram(57));
    const std::vector<char> controllerState = stateBytes(*c);

    auto reloaded = makeInitializedController();
    StreamBytes componentState;
    // The component state carries a seed, chaos, chain and character, but names no program.
    componentState.header(c->currentSeed, static_cast<float>(c->params[kParamChaos]), 1.0f, 0)
        .chain(c->chain)
        .tail(c->character, 0, 0);
    // The processor's state comes first here, then the controller state.
    ASSERT_EQ(reloaded->setComponentState(componentState.stream().get()), kResultOk);
    IPtr<host::MemoryStream> stream = owned(new host::MemoryStream(controllerState));
    ASSERT_EQ(reloaded->setState(stream.get()), kResultOk);
    EXPECT_EQ(reloaded->programFromValue(reloaded->getParamNormalized(kParamProgram)), 57);
    // Setting the processor's state again afterwards leaves the chosen program at 57.
    ASSERT_EQ(reloaded->setComponentState(componentState.stream().get()), kResultOk);
    EXPECT_EQ(reloaded->programFromValue(reloaded->getParamNormalized(kParamProgram)), 57);
}
