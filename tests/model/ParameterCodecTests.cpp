/*
 * Checks the mapping between host parameter ids and the plugin's fields, and the conversions
 * between normalized host values and the integers the model stores. One group of tests walks the
 * id table: each slot's type and value fields, the mute ids and the named parameters must each own
 * distinct ids and decode back to where they came from. The other tests pin the value codecs at
 * both precisions, since the processor decodes from single precision and the controller from
 * double. They cover round trips, out-of-range and non-finite input, and the rounding at step
 * midpoints.
 */
#include "model/ParameterCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace tovik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ParameterCodec, SlotFieldIdsMapBothWays) {
    // The expected ids put slot s's type at 7 + 6s with its first five values right after it, so
    // slot 0's values 0 to 4 are ids 8 to 12. Values 5 to 7 sit in a later block: slot 0's value 5
    // is 50, and slot 5's value 7 is 67.
    EXPECT_EQ(slotTypeParamId(0), 7);
    EXPECT_EQ(slotTypeParamId(5), 37);
    EXPECT_EQ(slotValueParamId(5, 7), 67);
    EXPECT_EQ(slotValueParamId(0, 0), 8);
    EXPECT_EQ(slotValueParamId(0, 4), 12);
    EXPECT_EQ(slotValueParamId(0, 5), 50);

    std::set<int32_t> ids;
    for (int s = 0; s < kMaxSlots; ++s) {
        // Index -1 stands for the slot's type field, so the decoder must report field -1 for a
        // type id.
        for (int index = -1; index < kSlotValues; ++index) {
            const int32_t id = index < 0 ? slotTypeParamId(s) : slotValueParamId(s, index);
            EXPECT_TRUE(ids.insert(id).second) << id;
            // Sentinels that no real slot or field takes, so a decoder that returns true without
            // writing its outputs fails the checks below.
            int slot = -9;
            int field = -9;
            ASSERT_TRUE(slotFieldForParamId(id, slot, field)) << id;
            EXPECT_EQ(slot, s);
            EXPECT_EQ(field, index);
        }
    }
    // Across all slots the ids span 7 to 67, which the set's ends confirm after every id was
    // inserted uniquely.
    EXPECT_EQ(*ids.begin(), 7);
    EXPECT_EQ(*ids.rbegin(), 67);
    // Ids below the table, in the gaps on either side of the slot blocks (6, 43, 49) and above the
    // last value id must not decode.
    for (int32_t id : {-1, 0, 6, 43, 49, 68, 1000}) {
        int slot = 0;
        int field = 0;
        EXPECT_FALSE(slotFieldForParamId(id, slot, field)) << id;
    }
}

// Every id of the table is exactly one kind, so a host's id always finds exactly one handler.
TEST(ParameterCodec, EveryIdIsOneKind) {
    int mutes = 0;
    int slotFields = 0;
    // The scan runs two ids past each end of the table, so ids outside it must belong to no kind
    // at all.
    for (int32_t id = -2; id < kParameterCount + 2; ++id) {
        const bool mute = isMuteParamId(id);
        const bool slotField = isSlotFieldParamId(id);
        const bool named = id == kParamRandomize || id == kParamChaos || id == kParamMix ||
                           id == kParamSeedHigh || id == kParamSeedLow || id == kParamBypass ||
                           id == kParamCharacter || id == kParamLockedSlots || id == kParamSync ||
                           id == kParamLevel || isProgramParamId(id) || id == kParamMorph ||
                           id == kParamTargetSeedHigh || id == kParamTargetSeedLow;
        const bool inTable = id >= 0 && id < kParameterCount;
        EXPECT_EQ(int(mute) + int(slotField) + int(named), inTable ? 1 : 0) << id;
        if (mute) {
            ++mutes;
            // Each mute id decodes to a slot whose mute id is the same id again.
            EXPECT_EQ(muteParamId(muteSlotOfParamId(id)), id);
        } else {
            // Any id that is not a mute, including those outside the table, must report slot -1.
            EXPECT_EQ(muteSlotOfParamId(id), -1) << id;
        }
        slotFields += slotField;
    }
    EXPECT_EQ(mutes, kMaxSlots);
    EXPECT_EQ(slotFields, kMaxSlots * (1 + kSlotValues));
}

TEST(ParameterCodec, SeedTravelsAsTwoHalves) {
    for (uint32_t seed : {0u, 1u, 0xFFFFu, 0x10000u, 0x8000FFFFu, 0x12345678u, 0xFFFF0000u, 0xFFFFFFFFu}) {
        // The seed is split into a high and a low half, each sent as its own parameter, and must
        // rejoin exactly.
        EXPECT_EQ(seedFromValues(seedHighValue(seed), seedLowValue(seed)), seed) << seed;
        // The processor sees the host's values narrowed to single precision.
        EXPECT_EQ(seedFromValues(static_cast<double>(static_cast<float>(seedHighValue(seed))),
                                 static_cast<double>(static_cast<float>(seedLowValue(seed)))),
                  seed)
            << seed;
    }
    // Each of the 65536 half values must survive narrowing to float and decode the same way
    // through both decoders.
    for (uint32_t half = 0; half <= 0xFFFFu; ++half) {
        const auto narrowed = static_cast<float>(seedLowValue(half));
        ASSERT_EQ(seedHalfFromValue(static_cast<double>(narrowed)), half);
        ASSERT_EQ(seedHalfFromValueFloat(narrowed), half);
    }
    // NaN and negatives decode to 0, values above 1 to 0xFFFF, and others round to the nearest
    // step: 1.4 steps gives 1 and 2.6 steps gives 3.
    const std::pair<double, uint32_t> halves[] = {
        {kNaN, 0}, {-1.0, 0}, {2.0, 0xFFFF}, {kInf, 0xFFFF}, {1.4 / 65535.0, 1}, {2.6 / 65535.0, 3},
    };
    for (const auto& [value, half] : halves)
        EXPECT_EQ(seedHalfFromValue(value), half) << value;
}

// Each side rounds as it always has: the processor in single precision on the narrowed value,
// the controller in double precision. Near a step's midpoint the two answers differ, and a
// change to either would change which sound plays or which the editor shows.
TEST(ParameterCodec, EachPrecisionKeepsItsOwnRounding) {
    struct Case {
        const char* what;
        float value;
        int32_t single;
        int32_t twice; // double precision
    };
    const Case cases[] = {
        {"character", 0x1.fffffep-4f, 1, 0},    {"lock mask", 0x1.04104p-7f, 1, 0},
        {"lock mask", 0x1.082082p-1f, 33, 32},  {"module type", 0x1.e1e1ep-6f, 1, 0},
        {"module type", 0x1.1e1e1ep-1f, 10, 9}, {"seed half", 0x1.0001p-17f, 1, 0},
    };
    for (const Case& c : cases) {
        const auto v = static_cast<double>(c.value);
        // The case label picks which pair of decoders to run, so a misspelled label falls through
        // to the seed branch.
        const std::string what = c.what;
        int32_t single = -1;
        int32_t twice = -1;
        if (what == "character") {
            single = characterFromValueFloat(c.value);
            twice = characterFromValue(v);
        } else if (what == "lock mask") {
            single = lockMaskFromValueFloat(c.value);
            twice = static_cast<int32_t>(lockMaskFromValue(v));
        } else if (what == "module type") {
            single = moduleTypeFromValueFloat(c.value);
            twice = moduleTypeFromValue(v);
        } else {
            single = static_cast<int32_t>(seedHalfFromValueFloat(c.value));
            twice = static_cast<int32_t>(seedHalfFromValue(v));
        }
        EXPECT_EQ(single, c.single) << c.what << " " << c.value;
        EXPECT_EQ(twice, c.twice) << c.what << " " << c.value;
    }
}

TEST(ParameterCodec, CharacterLockAndTypeValues) {
    // Every character index must round-trip through its value, also after narrowing that value to
    // float.
    for (int32_t character = 0; character < kCharacterCount; ++character) {
        EXPECT_EQ(characterFromValue(characterValue(character)), character);
        EXPECT_EQ(characterFromValueFloat(static_cast<float>(characterValue(character))), character);
    }
    // NaN, negative infinity and negative values decode to 0 for both the character and the lock
    // mask.
    for (double value : {kNaN, -kInf, -0.5}) {
        EXPECT_EQ(characterFromValue(value), 0) << value;
        EXPECT_EQ(lockMaskFromValue(value), 0u) << value;
    }
    EXPECT_EQ(characterFromValue(kInf), kCharacterCount - 1);
    EXPECT_EQ(characterFromValue(1.5), kCharacterCount - 1);

    // Every mask up to the all-slots mask must round-trip at both precisions.
    for (uint32_t mask = 0; mask <= kAllSlotsMask; ++mask) {
        EXPECT_EQ(lockMaskFromValue(lockMaskValue(mask)), mask);
        EXPECT_EQ(lockMaskFromValueFloat(static_cast<float>(lockMaskValue(mask))),
                  static_cast<int32_t>(mask));
    }
    // Encoding clamps: a negative mask gives 0.0 and a mask with bits above the slots gives 1.0.
    EXPECT_EQ(lockMaskValue(-5), 0.0);
    EXPECT_EQ(lockMaskValue(0xFFFFFFFFu), 1.0);
    EXPECT_EQ(lockMaskFromValue(kInf), kAllSlotsMask);

    // Types decode as the nearest of 18 steps of 1/17: 0.97 × 17 = 16.49 gives 16, 0.03 × 17 =
    // 0.51 gives 1, and 0.02 × 17 = 0.34 gives 0. Out-of-range values and NaN clamp to 0 or 17.
    const std::pair<double, int32_t> types[] = {
        {0.97, 16}, {1.0, 17}, {0.02, 0}, {0.03, 1}, {0.0, 0}, {-0.5, 0}, {1.5, 17}, {kNaN, 0},
    };
    for (const auto& [value, type] : types)
        EXPECT_EQ(moduleTypeFromValue(value), type) << value;
    // Type 0 through kModuleCount are all encodable, and the float encoder must be exactly type /
    // 17 in single precision.
    for (int32_t type = 0; type <= kModuleCount; ++type) {
        EXPECT_EQ(moduleTypeValueFloat(type), static_cast<float>(type) / 17.0f);
        EXPECT_EQ(moduleTypeFromValue(static_cast<double>(moduleTypeValueFloat(type))), type);
        EXPECT_EQ(moduleTypeFromValue(moduleTypeValue(type)), type);
        EXPECT_EQ(moduleTypeFromValueFloat(static_cast<float>(moduleTypeValue(type))), type);
    }
    // A type past the last module encodes as 0.0, the same value as type 0.
    EXPECT_EQ(moduleTypeValueFloat(18), 0.0f) << "no such module";
}

TEST(ParameterCodec, ClampsDifferOnlyInWhatIsInfinite) {
    struct Case {
        double value;
        float clamped;
        float orZero;
    };
    // The two clamps agree on finite in-range values, on negatives and on NaN. For +infinity and
    // 1e300, clampNormalized gives 1 while normalizedOrZero gives 0.
    const Case cases[] = {
        {0.25, 0.25f, 0.25f}, {-0.1, 0.0f, 0.0f},  {1.5, 1.0f, 1.0f},   {kNaN, 0.0f, 0.0f},
        {kInf, 1.0f, 0.0f},   {-kInf, 0.0f, 0.0f}, {1e300, 1.0f, 0.0f}, {1.0, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampNormalized(c.value), c.clamped) << c.value;
        EXPECT_EQ(normalizedOrZero(c.value), c.orZero) << c.value;
    }
}

} // namespace
} // namespace tovik
