/*
 * Checks the static module and character tables and their lookup functions. Each catalogue row is
 * checked for consistent numbering, unique keys and names, category text that matches
 * moduleCategory, and parameter descriptors that are valid and zeroed past paramCount. The other
 * tests pin the fallbacks for out-of-range types, indexes and character ids, the
 * normalised-to-plain mapping with its clamping and NaN handling, and character parsing by key or
 * name in any letter case.
 */
#include "model/Catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace tovik {
namespace {

TEST(Catalogue, RowsAreWellFormed) {
    std::set<std::string> keys;
    std::set<std::string> names;
    // Rows are stored in type order, so row i must carry type i+1; type 0 has no row.
    for (int i = 0; i < kModuleCount; ++i) {
        const ModuleDescriptor& row = moduleCatalogue()[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.type, i + 1);
        EXPECT_TRUE(keys.insert(row.key).second);
        EXPECT_TRUE(names.insert(row.name).second);
        // The category text must be one of the six exactly, or moduleCategory silently answers MOD.
        EXPECT_STREQ(categoryName(moduleCategory(row.type)), row.category);
        // Every module has at least three and at most kMaxModuleParams parameters.
        ASSERT_GE(row.paramCount, 3);
        ASSERT_LE(row.paramCount, kMaxModuleParams);
        for (int p = 0; p < kMaxModuleParams; ++p) {
            const ParamDescriptor& d = row.params[p];
            // Descriptor entries past paramCount must be all zero with a null name.
            if (p >= row.paramCount) {
                EXPECT_EQ(d.name, nullptr);
                EXPECT_EQ(d.defaultValue, 0.0f);
                EXPECT_EQ(d.max, 0.0f);
                continue;
            }
            SCOPED_TRACE(d.name);
            EXPECT_GE(d.defaultValue, 0.0f);
            EXPECT_LE(d.defaultValue, 1.0f);
            EXPECT_LE(0.0f, d.randLo);
            EXPECT_LE(d.randLo, d.randHi);
            EXPECT_LE(d.randHi, 1.0f);
            EXPECT_LT(d.min, d.max);
            if (d.log) {
                EXPECT_GT(d.min, 0.0f) << "a log range needs a positive minimum";
            }
        }
    }
}

TEST(Catalogue, ModuleLookups) {
    struct NameCase {
        int32_t type;
        const char* name;
        ModuleCategory category;
        int32_t clamped;
    };
    // Each case gives a type, its display name, its category and what clampModuleType returns.
    // Types outside 1..17 clamp to 0 and read as the "---" name, the MOD category and no row.
    const NameCase cases[] = {
        {0, "---", kCategoryMod, 0},          {18, "---", kCategoryMod, 0},
        {-1, "---", kCategoryMod, 0},         {12, "RING MOD", kCategoryMod, 12},
        {1, "CHOP", kCategoryGate, 1},        {7, "DISTORT", kCategoryDrive, 7},
        {15, "TAPE STOP", kCategoryTime, 15}, {6, "REVERB", kCategorySpace, 6},
        {17, "SKEW", kCategoryLofi, 17},      {std::numeric_limits<int32_t>::min(), "---", kCategoryMod, 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(moduleName(c.type), c.name);
        EXPECT_EQ(moduleCategory(c.type), c.category);
        EXPECT_EQ(clampModuleType(c.type), c.clamped);
        // findModule finds a row exactly when the type survives clamping.
        EXPECT_EQ(findModule(c.type) != nullptr, c.clamped != 0);
    }
    // Category indexes 0..5 have names; anything else reads "?".
    EXPECT_STREQ(categoryName(0), "GATE");
    EXPECT_STREQ(categoryName(5), "LOFI");
    EXPECT_STREQ(categoryName(6), "?");
    EXPECT_STREQ(categoryName(-1), "?");
}

TEST(Catalogue, ParamDescriptorFallsBackOutsideTheRow) {
    // Index 3 is the chorus's last parameter, since index 4 is already outside its row below.
    const ParamDescriptor spread = paramDescriptor(kModuleChorus, 3);
    EXPECT_STREQ(spread.name, "SPREAD");
    EXPECT_EQ(spread.randLo, 0.2f);

    const std::pair<int32_t, int32_t> outside[] = {
        {kModuleChorus, 4}, {kModuleChorus, -1}, {0, 0}, {18, 0}, {kModuleReverb, 8}};
    // Every outside case gets the same neutral descriptor: name "?", linear 0..1, default 0 and a
    // random range of 0..1.
    for (const auto& [type, index] : outside) {
        SCOPED_TRACE(testing::Message() << type << "/" << index);
        const ParamDescriptor d = paramDescriptor(type, index);
        EXPECT_STREQ(d.name, "?");
        EXPECT_EQ(d.defaultValue, 0.0f);
        EXPECT_EQ(d.log, 0);
        EXPECT_EQ(d.min, 0.0f);
        EXPECT_EQ(d.max, 1.0f);
        EXPECT_EQ(d.randLo, 0.0f);
        EXPECT_EQ(d.randHi, 1.0f);
    }
}

TEST(Catalogue, ToPlainMapsAndClamps) {
    const ParamDescriptor delayTime = paramDescriptor(kModuleDelay, 0); // log 8..1500 ms
    const ParamDescriptor delayFb = paramDescriptor(kModuleDelay, 1);   // linear 0..0.92
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct PlainCase {
        const ParamDescriptor* d;
        float v;
        float plain;
    };
    // For the log delay time, 0.5 maps to the geometric mean of 8 and 1500, which is 8 times
    // sqrt(187.5), about 109.5 ms. Out-of-range inputs clamp, and NaN goes to the minimum. The
    // linear feedback maps 0.5 to 0.46, half of 0.92.
    const PlainCase cases[] = {
        {&delayTime, 0.5f, 8.0f * std::sqrt(187.5f)},
        {&delayTime, 0.0f, 8.0f},
        {&delayTime, 1.0f, 1500.0f},
        {&delayTime, -3.0f, 8.0f},
        {&delayTime, 7.0f, 1500.0f},
        {&delayTime, nan, 8.0f},
        {&delayFb, 0.5f, 0.46f},
        {&delayFb, nan, 0.0f},
        {&delayFb, 2.0f, 0.92f},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d->name << " " << c.v);
        // The tolerance is relative to the expected value, so for the linear NaN case it is zero
        // and the result must be exactly 0.
        EXPECT_NEAR(toPlain(*c.d, c.v), c.plain, c.plain * 1e-5f);
    }
    // A second check of the 0.5 case against the rounded figure.
    EXPECT_NEAR(toPlain(delayTime, 0.5f), 109.5f, 0.05f);
}

TEST(Characters, NamesAndParsing) {
    // Unknown ids such as 7 and -1 fall back to the rhythmic key and name.
    EXPECT_STREQ(characterKey(kCharacterMicro), "micro");
    EXPECT_STREQ(characterName(kCharacterSpace), "SPATIAL BED");
    EXPECT_STREQ(characterKey(7), "rhythmic");
    EXPECT_STREQ(characterName(-1), "RHYTHMIC CHOP");

    struct ParseCase {
        const char* text;
        std::optional<int32_t> id;
    };
    // A full key or name is accepted in any case. Prefixes, trailing spaces or punctuation, empty
    // text and null are rejected.
    const ParseCase cases[] = {
        {"Spatial Bed", 1},
        {"SPACE", 1},
        {"spa", std::nullopt},
        {"micro shift", 4},
        {"drift", 3},
        {"AMBIENT DRIFT", 3},
        {"space ", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {"DeStRoY", 2},
        {"rhythmic chop!", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(parseCharacter(c.text), c.id);
    }
    // Every row's own key and own name must parse back to its id.
    for (const CharacterRow& row : characterRows()) {
        EXPECT_EQ(parseCharacter(row.key), row.id);
        EXPECT_EQ(parseCharacter(row.name), row.id);
    }
}

TEST(Characters, ProfilesComeFromTheRows) {
    // A profile carries its row's weights, slot range, exclusions, chaos range and lead category.
    const CharacterProfile rhythmic = characterProfile(kCharacterRhythmic);
    EXPECT_FALSE(rhythmic.isDrift);
    EXPECT_EQ(rhythmic.weights[kCategoryGate], 5.0f);
    EXPECT_EQ(rhythmic.minSlots, 2);
    EXPECT_EQ(rhythmic.maxSlots, 4);
    EXPECT_EQ(rhythmic.leadCategory, kCategoryGate);

    const CharacterProfile micro = characterProfile(kCharacterMicro);
    EXPECT_TRUE(micro.excluded[kCategoryDrive]);
    EXPECT_TRUE(micro.excluded[kCategoryLofi]);
    EXPECT_FALSE(micro.excluded[kCategoryMod]);
    EXPECT_EQ(micro.chaosHigh, 0.35f);

    EXPECT_TRUE(characterProfile(kCharacterDrift).isDrift);
    for (int id : {0, 1, 2, 4})
        EXPECT_FALSE(characterProfile(id).isDrift) << id;

    // An unknown id gets the rhythmic settings, and never the drift rules.
    for (int id : {7, -1, 5}) {
        SCOPED_TRACE(id);
        const CharacterProfile p = characterProfile(id);
        EXPECT_FALSE(p.isDrift);
        // Every category's weight and exclusion must equal the rhythmic ones.
        for (int c = 0; c < kCategoryCount; ++c) {
            EXPECT_EQ(p.weights[c], rhythmic.weights[c]);
            EXPECT_EQ(p.excluded[c], rhythmic.excluded[c]);
        }
        EXPECT_EQ(p.minSlots, rhythmic.minSlots);
        EXPECT_EQ(p.maxSlots, rhythmic.maxSlots);
        EXPECT_EQ(p.chaosLow, rhythmic.chaosLow);
        EXPECT_EQ(p.chaosHigh, rhythmic.chaosHigh);
        EXPECT_EQ(p.leadCategory, rhythmic.leadCategory);
    }
}

} // namespace
} // namespace tovik
