/*
 * Loads the built-in factory preset text into a PresetLibrary and checks it against the rules the
 * set is meant to follow. The first 200 presets are named source, style and colour, nested in that
 * order. They are checked for names, character, chaos range, unique seeds, slot layout and slot
 * counts, and then replayed through generateChain from their seed, chaos and character. The last
 * six drift presets are compared value by value and must sit after a comment line of their own.
 */
#include "model/Catalogue.h"
#include "model/Generator.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace tovik {
namespace {

// The array order is the preset order: 4 sources × 5 styles × 10 colours = 200 named presets.
const char* const kSources[] = {"DRUMS", "BASS", "GUITAR", "SYNTH"};
const char* const kColours[] = {"EMBER", "GLASS", "SMOKE", "VAPOR", "CHROME",
                                "ASH",   "NEON",  "DUST",  "FROST", "CINDER"};

// The chaos bounds are inclusive. A preset counts as usual when its used-slot count lies in
// usualLow..usualHigh inclusive.
struct StyleRule {
    const char* word;
    const char* character;
    float chaosLow;
    float chaosHigh;
    int usualLow; // usual slot counts
    int usualHigh;
    int rare; // the count a few presets of the style may have instead, 0 for none
};

// For example, DRIFT presets usually fill 4 slots and some may fill 3, while MICRO presets fill
// exactly 1.
const StyleRule kStyles[] = {
    {"WRECK", "destroy", 0.47f, 0.98f, 2, 3, 0}, {"DRIFT", "drift", 0.25f, 0.64f, 4, 4, 3},
    {"MICRO", "micro", 0.07f, 0.35f, 1, 1, 0},   {"CHOP", "rhythmic", 0.37f, 0.81f, 3, 3, 4},
    {"SPACE", "space", 0.20f, 0.60f, 2, 3, 0},
};

// Counts slots with a nonzero type wherever they sit. The per-slot checks below then make sure
// those slots are the leading ones.
int usedSlots(const Preset& p) {
    int n = 0;
    for (const PresetSlot& s : p.slots)
        if (s.type != 0.0f) ++n;
    return n;
}

// Uses EXPECT rather than ASSERT because the function returns a value. A failed load is recorded
// and the test continues with whatever was parsed.
PresetLibrary factory() {
    PresetLibrary lib;
    EXPECT_TRUE(lib.loadText(factoryPresetText()));
    return lib;
}

TEST(FactoryPresets, TextStartsWithCommentsAndHoldsNoInstrument) {
    const std::string_view text = factoryPresetText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '#');
    // Searching for "\ninstrument" finds any line that begins with that word. The first line is
    // excluded because it must start with '#'.
    EXPECT_EQ(text.find("\ninstrument"), std::string_view::npos);
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    EXPECT_EQ(text.find('\0'), std::string_view::npos);
}

TEST(FactoryPresets, NamedSetFollowsTheNamingScheme) {
    const PresetLibrary lib = factory();
    // 206 presets are expected: the 200 named ones plus 6 angels.
    ASSERT_EQ(lib.size(), 206);

    int index = 0;
    std::set<uint32_t> seeds;
    for (const char* source : kSources) {
        for (const StyleRule& style : kStyles) {
            int rareCount = 0;
            for (const char* colour : kColours) {
                // The index advances through all three loops, so lib[0] is DRUMS WRECK EMBER and
                // lib[199] is SYNTH SPACE CINDER.
                const Preset& p = lib[index++];
                const std::string name = std::string(source) + " " + style.word + " " + colour;
                SCOPED_TRACE(name);
                ASSERT_EQ(p.name, name);
                EXPECT_EQ(p.character, *parseCharacter(style.character));
                EXPECT_EQ(p.instrument, "");
                EXPECT_EQ(p.mix, 1.0f);
                EXPECT_GE(p.chaos, style.chaosLow);
                EXPECT_LE(p.chaos, style.chaosHigh);
                EXPECT_NE(p.seed, 0u);
                // The seed set spans all 200 presets, so a repeat anywhere in the named set fails.
                EXPECT_TRUE(seeds.insert(p.seed).second) << "seed shared with another preset";

                // Slots are filled from the first one on, with whole module types and normalized values.
                const int n = usedSlots(p);
                for (int i = 0; i < kMaxSlots; ++i) {
                    const PresetSlot& slot = p.slots[i];
                    if (i < n) {
                        // Used slots must hold whole-number types from 1 to 17. Every value in
                        // every slot must lie in 0..1, and unused slots must be all zero.
                        EXPECT_EQ(slot.type, std::round(slot.type));
                        EXPECT_GE(slot.type, 1.0f);
                        EXPECT_LE(slot.type, 17.0f);
                    } else {
                        EXPECT_EQ(slot.type, 0.0f);
                    }
                    for (float v : slot.values) {
                        EXPECT_GE(v, 0.0f);
                        EXPECT_LE(v, 1.0f);
                        if (i >= n) {
                            EXPECT_EQ(v, 0.0f);
                        }
                    }
                }
                // A count equal to rare skips the usual-range check. When rare is 0, only an empty
                // preset takes this branch.
                if (n == style.rare) {
                    ++rareCount;
                } else {
                    EXPECT_GE(n, style.usualLow);
                    EXPECT_LE(n, style.usualHigh);
                }
            }
            // "Rarely": a few of the ten at most.
            EXPECT_LE(rareCount, 2) << source << " " << style.word;
        }
    }
}

TEST(FactoryPresets, GeneratedPresetsAreTheirSeedsChains) {
    // Every named preset that kept the generator's chain as it came must replay from its
    // seed, chaos and character alone; only four-slot drift presets add a module of their own.
    const PresetLibrary lib = factory();
    ASSERT_EQ(lib.size(), 206);
    int checked = 0;
    // Only the named presets are replayed; the angels from index 200 on are checked separately.
    for (int i = 0; i < 200; ++i) {
        const Preset& p = lib[i];
        // Four-slot drift presets are skipped because they carry an extra module that the
        // generator does not produce.
        if (p.character == kCharacterDrift && usedSlots(p) == 4) continue;
        SCOPED_TRACE(p.name);
        Chain chain{};
        generateChain(chain, p.seed, p.chaos, characterProfile(p.character));
        ASSERT_EQ(chain.count, usedSlots(p));
        for (int s = 0; s < chain.count; ++s) {
            EXPECT_EQ(static_cast<float>(chain.slots[s].type), p.slots[s].type);
            for (int v = 0; v < kSlotValues; ++v)
                EXPECT_NEAR(chain.slots[s].values[v], p.slots[s].values[v], 5.1e-5);
        }
        ++checked;
    }
    // The skip must leave at least 160 of the 200 presets checked, so it cannot hide most of the
    // set.
    EXPECT_GE(checked, 160);
}

TEST(FactoryPresets, AngelDriftPresetsHoldTheirExactValues) {
    struct Angel {
        const char* name;
        float firstType;
        std::vector<float> first;
        std::vector<float> reverb;
    };
    const std::vector<float> chorus = {0.14f, 0.32f, 0.23f, 0.8f};
    const std::vector<float> autopan = {0.12f, 0.23f, 0.0f};
    const Angel angels[] = {
        {"ANGEL LUCENT CLOUD", 5, chorus, {0.76f, 0.48f, 0.9f, 0.51f, 0.18f, 0.82f, 0.18f, 0.34f}},
        {"ANGEL REVERSE BLOOM", 14, autopan, {0.72f, 0.43f, 0.84f, 0.53f, 0.18f, 0.35f, 0.84f, 0.14f}},
        {"ANGEL OCTAVE HALO", 5, chorus, {0.82f, 0.36f, 0.94f, 0.52f, 0.21f, 0.48f, 0.12f, 0.82f}},
        {"ANGEL VELVET AIR", 5, chorus, {0.68f, 0.62f, 0.82f, 0.44f, 0.15f, 0.58f, 0.3f, 0.12f}},
        {"ANGEL SLOW ORBIT", 14, autopan, {0.79f, 0.5f, 0.95f, 0.5f, 0.23f, 0.68f, 0.5f, 0.38f}},
        {"ANGEL GLASS GARDEN", 5, chorus, {0.66f, 0.3f, 0.92f, 0.48f, 0.12f, 0.76f, 0.24f, 0.66f}},
    };
    const std::vector<float> delay = {0.59f, 0.32f, 0.54f, 0.2f, 0.76f};
    // Values past the end of the given list must be exactly 0, so an empty list means the whole
    // slot is zero.
    auto expectValues = [](const PresetSlot& slot, float type, const std::vector<float>& values) {
        EXPECT_EQ(slot.type, type);
        for (int v = 0; v < kSlotValues; ++v)
            EXPECT_EQ(slot.values[v],
                      v < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(v)] : 0.0f)
                << "type " << type << " value " << v;
    };

    const PresetLibrary lib = factory();
    ASSERT_EQ(lib.size(), 206);
    for (int i = 0; i < 6; ++i) {
        const Preset& p = lib[200 + i];
        SCOPED_TRACE(angels[i].name);
        EXPECT_EQ(p.name, angels[i].name);
        EXPECT_EQ(p.character, kCharacterDrift);
        // Angel seeds are consecutive, in the same order as the angels array.
        EXPECT_EQ(p.seed, 0xA61F1000u + static_cast<uint32_t>(i));
        EXPECT_EQ(p.chaos, 0.5f);
        EXPECT_EQ(p.mix, 1.0f);
        EXPECT_EQ(p.instrument, "");
        expectValues(p.slots[0], angels[i].firstType, angels[i].first);
        // Every angel uses the same layout: a type 5 or 14 module first, then type 3 with the
        // delay values, then type 6 with its own values, and then empty slots.
        expectValues(p.slots[1], 3, delay);
        expectValues(p.slots[2], 6, angels[i].reverb);
        for (int s = 3; s < kMaxSlots; ++s)
            expectValues(p.slots[s], 0, {});
    }

    // Their own comment line sets them apart from the named set.
    const std::string_view text = factoryPresetText();
    const std::size_t angel = text.find("preset ANGEL LUCENT CLOUD");
    ASSERT_NE(angel, std::string_view::npos);
    // Searching backward from the first angel finds the last named preset before it. The text
    // between the two must contain a line starting with '#'.
    const std::size_t lastNamed = text.rfind("preset SYNTH SPACE CINDER", angel);
    ASSERT_NE(lastNamed, std::string_view::npos);
    EXPECT_NE(text.substr(lastNamed, angel - lastNamed).find("\n#"), std::string_view::npos);
}

} // namespace
} // namespace tovik
