/*
 * Checks the Chain record's byte layout and the text that chainSummary builds from it. The layout
 * test fixes a 4-byte count followed by 36-byte slots, each a 4-byte type and then its float
 * values, least significant byte first. The summary cases pin how empty slots, the count and the
 * output capacity shape the text.
 */
#include "model/Chain.h"

#include "model/Catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
    // Slot 2 starts after the 4-byte count and two 36-byte slots, at byte 76.
    const int slot2 = 4 + 36 * 2;
    EXPECT_EQ(bytes[slot2], kModuleReverb);
    EXPECT_EQ(bytes[slot2 + 1], 0);
    // 0.25f is 0x3E800000, least significant byte first.
    const unsigned char quarter[4] = {0x00, 0x00, 0x80, 0x3E};
    EXPECT_EQ(std::memcmp(bytes + slot2 + 4 + 4 * 7, quarter, 4), 0);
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
    // Empty slots are skipped, and a count of 0 means no modules even when slots hold types. Names
    // are joined with " + ", and a count above six still reads at most six slots. The text is cut
    // to capacity-1 characters plus the terminator, so capacity 6 keeps "CHOP " and capacity 1
    // leaves only the terminator.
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
        // Pre-filling the buffer with 'x' shows whether the byte at the capacity was ever written.
        std::memset(text, 'x', sizeof text);
        chainSummary(c.chain, text, c.capacity);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(text[c.capacity], 'x') << "wrote past the capacity";
    }

    // A capacity of 0 must leave the buffer untouched, and a null buffer must be accepted without
    // writing.
    char untouched[4] = {'a', 'b', 'c', '\0'};
    chainSummary(chainOf({kModuleChop}, 1), untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    chainSummary(chainOf({kModuleChop}, 1), nullptr, 10);
}

} // namespace
} // namespace tovik
