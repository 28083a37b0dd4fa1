#include "model/Chain.h"

#include "model/Catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace tovik {
namespace {

TEST(ChainRecord, BytesAreLaidOutAsStored) {
    Chain chain{};
    chain.count = 3;
    chain.slots[2].type = kModuleReverb;
    chain.slots[2].values[7] = 0.25f;
    unsigned char bytes[sizeof(Chain)];
    std::memcpy(bytes, &chain, sizeof bytes);

    EXPECT_EQ(bytes[0], 3);
    const int slot2 = 4 + 36 * 2;
    EXPECT_EQ(bytes[slot2], kModuleReverb);
    EXPECT_EQ(bytes[slot2 + 1], 0);
    // 0.25f is 0x3E800000, least significant byte first.
    const unsigned char quarter[4] = {0x00, 0x00, 0x80, 0x3E};
    EXPECT_EQ(std::memcmp(bytes + slot2 + 4 + 4 * 7, quarter, 4), 0);
}

TEST(ChainRecord, SlotFieldIdsMapBothWays) {
    EXPECT_EQ(slotTypeParamId(5), 37);
    EXPECT_EQ(slotValueParamId(5, 7), 67);
    EXPECT_EQ(slotValueParamId(0, 0), 8);
    EXPECT_EQ(slotValueParamId(0, 5), 50);

    std::set<int32_t> ids;
    for (int s = 0; s < kMaxSlots; ++s) {
        for (int index = -1; index < kSlotValues; ++index) {
            const int32_t id = index < 0 ? slotTypeParamId(s) : slotValueParamId(s, index);
            EXPECT_TRUE(ids.insert(id).second) << id;
            int slot = -9;
            int field = -9;
            ASSERT_TRUE(slotFieldForParamId(id, slot, field)) << id;
            EXPECT_EQ(slot, s);
            EXPECT_EQ(field, index);
        }
    }
    EXPECT_EQ(*ids.begin(), 7);
    EXPECT_EQ(*ids.rbegin(), 67);
    for (int32_t id : {-1, 0, 6, 43, 49, 68, 1000}) {
        int slot = 0;
        int field = 0;
        EXPECT_FALSE(slotFieldForParamId(id, slot, field)) << id;
    }
}

TEST(ChainRecord, ModuleTypeAsHostValue) {
    const std::pair<double, int32_t> cases[] = {
        {0.97, 16}, {1.0, 17}, {0.02, 0}, {0.03, 1},
        {0.0, 0},   {-0.5, 0}, {1.5, 17}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [value, type] : cases)
        EXPECT_EQ(moduleTypeFromNormalized(value), type) << value;

    for (int32_t type = 0; type <= kModuleCount; ++type) {
        EXPECT_EQ(moduleTypeToNormalized(type), static_cast<float>(type) / 17.0f);
        EXPECT_EQ(moduleTypeFromNormalized(moduleTypeToNormalized(type)), type);
    }
}

Chain chainOf(std::initializer_list<int32_t> types, int32_t count) {
    Chain chain{};
    int i = 0;
    for (int32_t type : types)
        chain.slots[i++].type = type;
    chain.count = count;
    return chain;
}

TEST(ChainRecord, Summary) {
    struct SummaryCase {
        Chain chain;
        int capacity;
        const char* text;
    };
    const SummaryCase cases[] = {
        {chainOf({}, 0), 64, "NO MODULES"},
        {chainOf({kModuleChop, kModuleReverb}, 0), 64, "NO MODULES"},
        {chainOf({0, kModuleDelay}, 2), 64, "DELAY"},
        {chainOf({kModuleChop, 0, kModuleReverb}, 3), 64, "CHOP + REVERB"},
        {chainOf({kModuleChop, kModuleReverb}, 2), 6, "CHOP "},
        {chainOf({kModuleChop, kModuleReverb}, 1), 64, "CHOP"},
        {chainOf({0, 0}, 2), 4, "NO "},
        {chainOf({kModuleTapeStop}, 1), 1, ""},
        // A count above six still reads six slots at most.
        {chainOf({1, 2, 3, 4, 5, 6}, 40), 128, "CHOP + STUTTER + DELAY + PHASER + CHORUS + REVERB"},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.text);
        char text[130];
        std::memset(text, 'x', sizeof text);
        chainSummary(c.chain, text, c.capacity);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(text[c.capacity], 'x') << "wrote past the capacity";
    }

    char untouched[4] = {'a', 'b', 'c', '\0'};
    chainSummary(chainOf({kModuleChop}, 1), untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    chainSummary(chainOf({kModuleChop}, 1), nullptr, 10);
}

} // namespace
} // namespace tovik
