/*
 * Tests varySlots, which takes an evolve kind, an amount, a seed, a mask of fixed slots and the
 * slot array, then either moves parameter values, inserts a module into a free slot, or refuses
 * and leaves the array unchanged. The helpers build slots from module descriptors, and
 * ReferenceDraws re-derives the random sequence, so tests can predict exact values from the draw
 * order. The draw order is one draw per parameter of each slot, in slot order, with a second draw
 * for random offsets. Other tests pin which parameters each kind moves, where insertions land, the
 * per-module feedback caps, that fixed slots keep their bytes, and that the result depends only on
 * the seed.
 */
#include "model/Variations.h"

#include "model/Catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace tovik {
namespace {

using Slots = VariationSlot[kMaxSlots];

// The documented random sequence, written out independently: four steps are skipped, then every
// draw is the top 24 bits of the next xorshift state.
class ReferenceDraws {
  public:
    // A zero seed is replaced by a fixed nonzero start, because an xorshift state of 0 stays 0
    // forever.
    explicit ReferenceDraws(uint32_t seed) : g(seed != 0 ? seed : 0x9E3779B9u) {
        // Four steps are taken before the first draw, so the first value returned is from the
        // fifth state.
        for (int i = 0; i < 4; ++i)
            step();
    }
    float r() {
        step();
        // The top 24 bits divided by 2^24 give a float in [0, 1) with no rounding, since 24 bits
        // fit the float mantissa exactly.
        return static_cast<float>(g >> 8) / 16777216.0f;
    }
    // Maps a draw into roughly [0.12, 0.32) and scales it by amount: a draw of 0.5 with amount 1
    // gives 0.5 × 0.19999999 + 0.12 = 0.22.
    float v(float amount) { return (r() * 0.19999999f + 0.12f) * amount; }

  private:
    // One xorshift32 step with shifts 13, 17 and 5, run in that order on the 32-bit state.
    void step() {
        g ^= g << 13;
        g ^= g >> 17;
        g ^= g << 5;
    }
    uint32_t g;
};

// Zeroes every value first, so values past the module's parameter count are 0 and a change to them
// shows up as a stray write. findModule must return a module for type.
void setModule(VariationSlot& slot, int32_t type, float value) {
    slot.type = static_cast<float>(type);
    for (float& v : slot.values)
        v = 0.0f;
    for (int j = 0; j < findModule(type)->paramCount; ++j)
        slot.values[j] = value;
}

// Fills the module's parameters with their descriptor defaults and zeroes the rest.
void setDefaults(VariationSlot& slot, int32_t type) {
    slot.type = static_cast<float>(type);
    const ModuleDescriptor* module = findModule(type);
    for (int j = 0; j < kSlotValues; ++j)
        slot.values[j] = j < module->paramCount ? module->params[j].defaultValue : 0.0f;
}

int paramIndex(int32_t type, const char* name) {
    const ModuleDescriptor* module = findModule(type);
    for (int j = 0; j < module->paramCount; ++j)
        if (std::string(module->params[j].name) == name) return j;
    // Records a failure but returns index 0, so the test runs on and reports any further
    // mismatches.
    ADD_FAILURE() << "no " << name << " on " << moduleName(type);
    return 0;
}

bool sameBytes(const VariationSlot& a, const VariationSlot& b) {
    // Compares raw bytes rather than float values, so it also tells apart -0.0 from 0.0 and
    // distinct NaN patterns.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Which values of slot 0 each direction moves, module by module, starting from 0.5 everywhere.
TEST(Variations, EachDirectionMovesExactlyItsParameters) {
    struct Row {
        int32_t type;
        std::set<std::string> rhythm, wider, softer, wilder;
    };
    const Row rows[] = {
        {kModuleChop, {"RATE", "DIV", "WIDTH", "MIX"}, {}, {"MIX"}, {"RATE", "WIDTH", "MIX"}},
        {kModuleStutter, {"RATE", "MIX"}, {}, {"FB", "MIX"}, {"RATE", "LEN", "FB", "SMOOTH", "MIX"}},
        {kModuleDelay, {}, {"SPREAD"}, {"FB", "MIX"}, {"TIME", "FB", "TONE", "SPREAD", "MIX"}},
        {kModulePhaser, {}, {}, {"DEPTH", "FB", "MIX"}, {"RATE", "FB", "DEPTH", "MIX"}},
        {kModuleChorus, {}, {"SPREAD"}, {"DEPTH", "MIX"}, {"RATE", "SPREAD", "DEPTH", "MIX"}},
        {kModuleReverb,
         {},
         {"WIDTH", "CLOUD"},
         {"MIX", "REVERSE", "SHIMMER"},
         {"SIZE", "DAMP", "WIDTH", "PREDLY", "CLOUD", "REVERSE", "SHIMMER", "MIX"}},
        {kModuleDistortion, {}, {}, {"DRIVE", "TONE", "MIX"}, {"TONE", "DRIVE", "MIX"}},
        {kModuleBitcrush, {}, {}, {"BITS", "RATE", "JITTER", "MIX"}, {"BITS", "RATE", "JITTER", "MIX"}},
        {kModuleGlitch,
         {"RATE", "PROB", "MIX", "WIDTH"},
         {"WIDTH"},
         {"PROB", "TONE", "MIX"},
         {"RATE", "LEN", "WIDTH", "TONE", "PROB", "LAYERS", "MIX"}},
        {kModuleFlanger, {}, {}, {"DEPTH", "FB", "MIX"}, {"RATE", "FB", "MANUAL", "DEPTH", "MIX"}},
        {kModuleComb, {}, {"SPREAD"}, {"FB", "MIX"}, {"FREQ", "FB", "SPREAD", "MIX"}},
        {kModuleRingMod, {}, {}, {"MIX"}, {"FREQ", "MIX"}},
        {kModuleTremolo, {"RATE", "DEPTH", "MIX"}, {}, {"DEPTH", "MIX"}, {"RATE", "DEPTH", "MIX"}},
        {kModuleAutoPan, {"RATE"}, {}, {"DEPTH"}, {"RATE", "DEPTH"}},
        {kModuleTapeStop, {}, {}, {"DEPTH", "MIX"}, {"RATE", "DEPTH", "MIX"}},
        {kModuleReverse, {}, {}, {"FEED", "MIX"}, {"SIZE", "FEED", "MIX"}},
        {kModuleSkew, {}, {}, {"AMOUNT", "MIX"}, {"AMOUNT", "MIX"}},
    };
    // One row per module, so adding a module without a row stops the build.
    static_assert(std::size(rows) == kModuleCount);

    for (const Row& row : rows) {
        // Kind indices 0 to 3 are MoreRhythm, Wider, Softer and Wilder, in the order of the row's
        // sets.
        const std::set<std::string>* expected[] = {&row.rhythm, &row.wider, &row.softer, &row.wilder};
        for (int kind = 0; kind < kEvolveKindCount; ++kind) {
            SCOPED_TRACE(testing::Message() << moduleName(row.type) << " kind " << kind);
            Slots slots{};
            setModule(slots[0], row.type, 0.5f);
            const VariationSlot before = slots[0];
            // Every value starts at 0.5, so with amount 1 any parameter the kind touches ends up
            // at a different value.
            EXPECT_TRUE(varySlots(static_cast<EvolveKind>(kind), 1.0f, 1234u, 0, slots));
            std::set<std::string> moved;
            const ModuleDescriptor* module = findModule(row.type);
            for (int j = 0; j < kSlotValues; ++j) {
                // Exact float comparison: a value rewritten to its old value counts as unmoved.
                if (slots[0].values[j] == before.values[j]) continue;
                // Indices past the module's parameter count are named by number, so a write into
                // unused values shows up in the set.
                moved.insert(j < module->paramCount ? module->params[j].name : "unused " + std::to_string(j));
            }
            EXPECT_EQ(moved, *expected[kind]);
            // Only the slot's values may change, never its module type.
            EXPECT_EQ(slots[0].type, before.type);
        }
    }
}

TEST(Variations, RefusesWithoutAmountKindOrFreeModule) {
    Slots chain{};
    setModule(chain[0], kModuleDelay, 0.5f);
    setModule(chain[1], kModuleChop, 0.5f);
    struct Case {
        const char* label;
        int32_t kind;
        float amount;
        uint32_t fixedMask;
    };
    // Kinds outside 0 to 3 are rejected, and mask 63 fixes all six slots, which leaves nothing to
    // vary and no slot to insert into.
    const Case cases[] = {
        {"amount 0", 3, 0.0f, 0},
        {"negative amount", 3, -0.5f, 0},
        {"NaN amount", 3, std::numeric_limits<float>::quiet_NaN(), 0},
        {"kind 4", 4, 0.5f, 0},
        {"kind -1", -1, 0.5f, 0},
        {"every slot locked or muted", 3, 0.5f, 63},
        {"insertion needs a free slot", 0, 0.5f, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Slots slots;
        std::memcpy(slots, chain, sizeof slots);
        EXPECT_FALSE(varySlots(static_cast<EvolveKind>(c.kind), c.amount, 99u, c.fixedMask, slots));
        // A refused call must leave the whole array byte for byte as it was.
        EXPECT_EQ(std::memcmp(slots, chain, sizeof slots), 0);
    }
}

TEST(Variations, SofterOnSilentRingModStoresButChangesNothing) {
    // MIX 0 scaled down stays 0, and FREQ and SHAPE are not SOFTER's; the pass stores a value
    // that equals the old one, which is no variation.
    Slots slots{};
    setDefaults(slots[0], kModuleRingMod);
    slots[0].values[paramIndex(kModuleRingMod, "MIX")] = 0.0f;
    setModule(slots[1], kModuleDistortion, 0.5f);
    Slots before;
    std::memcpy(before, slots, sizeof before);
    // Mask 0b10 fixes the distortion in slot 1, so only the silent ring mod is eligible, and the
    // call must report no variation.
    EXPECT_FALSE(varySlots(EvolveKind::Softer, 1.0f, 5u, 0b10, slots));
    EXPECT_EQ(std::memcmp(slots, before, sizeof slots), 0);
}

TEST(Variations, MoreRhythmInsertsTremoloIntoFirstEmptySlotAndRaisesIt) {
    Slots slots{};
    setDefaults(slots[0], kModuleDelay);
    setDefaults(slots[1], kModuleReverb);
    Slots before;
    std::memcpy(before, slots, sizeof before);
    const uint32_t seed = 0xC0FFEEu;
    const float a = 0.45f;
    // No rhythm module is present, so MoreRhythm inserts one rather than only moving the existing
    // values.
    ASSERT_TRUE(varySlots(EvolveKind::MoreRhythm, a, seed, 0, slots));

    // The existing slots keep their bytes even though their values consume draws.
    EXPECT_TRUE(sameBytes(slots[0], before[0]));
    EXPECT_TRUE(sameBytes(slots[1], before[1]));
    for (int i = 3; i < kMaxSlots; ++i)
        EXPECT_TRUE(sameBytes(slots[i], before[i])) << i;

    // DELAY's five and REVERB's eight values draw first; TREMOLO's RATE takes the fourteenth.
    ReferenceDraws draws(seed);
    for (int i = 0; i < 5 + 8; ++i)
        draws.r();
    // Each declarator is initialized in order, so RATE takes the first of these draws and DEPTH
    // the second.
    const float vRate = draws.v(a), vDepth = draws.v(a);
    // SHAPE consumes a draw but is set to 0 rather than to anything derived from it.
    draws.r(); // SHAPE
    const float vMix = draws.v(a);
    // Type 13 is the tremolo, placed in slot 2, the first empty slot after the delay and reverb.
    EXPECT_EQ(slots[2].type, 13.0f);
    EXPECT_EQ(slots[2].values[0], 0.45f + vRate);
    EXPECT_EQ(slots[2].values[1], 0.7f + vDepth * 0.5f);
    EXPECT_EQ(slots[2].values[2], 0.0f);
    // MIX is capped at 1.0 after its offset is added.
    EXPECT_EQ(slots[2].values[3], std::fmin(0.9f + vMix * 0.5f, 1.0f));
    for (int j = 4; j < kSlotValues; ++j)
        EXPECT_EQ(slots[2].values[j], 0.0f);
}

TEST(Variations, InsertionTargetAndWhatCountsAsPresent) {
    struct Case {
        const char* label;
        EvolveKind kind;
        std::vector<int32_t> types; // slot types, 0 = empty
        uint32_t fixedMask;
        int expectedSlot; // -1: nothing inserted
    };
    const int32_t D = kModuleDelay, R = kModuleReverb, P = kModulePhaser, S = kModuleSkew;
    // With no free empty slot, insertion replaces the last slot that is not fixed. A fixed tremolo
    // or chorus does not count as present, while a free auto pan or glitch counts as rhythm. A
    // SPREAD or glitch's WIDTH counts as width, but chop's WIDTH does not.
    const Case cases[] = {
        {"full chain, slot 5 locked: slot 4 replaced",
         EvolveKind::MoreRhythm,
         {D, R, P, S, D, R},
         1u << 5,
         4},
        {"full chain, nothing locked: slot 5 replaced", EvolveKind::MoreRhythm, {D, R, P, S, D, R}, 0, 5},
        {"a locked empty slot is skipped", EvolveKind::MoreRhythm, {D, 0, 0}, 0b010, 2},
        {"a locked tremolo is not rhythm", EvolveKind::MoreRhythm, {kModuleTremolo, D}, 0b01, 2},
        {"a free auto pan is rhythm", EvolveKind::MoreRhythm, {D, kModuleAutoPan}, 0, -1},
        {"a free gate is rhythm", EvolveKind::MoreRhythm, {D, kModuleGlitch}, 0, -1},
        {"chop's WIDTH is not width", EvolveKind::Wider, {kModuleChop}, 0, 1},
        {"glitch's WIDTH is width", EvolveKind::Wider, {kModuleGlitch}, 0, -1},
        {"a SPREAD is width", EvolveKind::Wider, {kModuleComb}, 0, -1},
        {"a muted chorus is not width", EvolveKind::Wider, {kModuleChorus, P}, 0b01, 2},
        {"empty chain", EvolveKind::Wider, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Slots slots{};
        for (size_t i = 0; i < c.types.size(); ++i)
            if (c.types[i] != 0) setModule(slots[i], c.types[i], 0.5f);
        Slots before;
        std::memcpy(before, slots, sizeof before);
        // The return value is ignored here, since cases that insert nothing may still move values.
        varySlots(c.kind, 0.5f, 77u, c.fixedMask, slots);
        // MoreRhythm inserts type 13 and Wider inserts type 5; every other slot must keep its
        // type.
        const float inserted = c.kind == EvolveKind::MoreRhythm ? 13.0f : 5.0f;
        for (int i = 0; i < kMaxSlots; ++i) {
            if (i == c.expectedSlot)
                EXPECT_EQ(slots[i].type, inserted) << "slot " << i;
            else
                EXPECT_EQ(slots[i].type, before[i].type) << "slot " << i;
        }
    }
}

TEST(Variations, WiderOnChopAddsChorusAndRaisesItsSpread) {
    Slots slots{};
    setDefaults(slots[0], kModuleChop);
    const VariationSlot chop = slots[0];
    const uint32_t seed = 31337u;
    const float a = 0.6f;
    ASSERT_TRUE(varySlots(EvolveKind::Wider, a, seed, 0, slots));
    // The chop in slot 0 is unchanged by Wider, though its five values still consume draws.
    EXPECT_TRUE(sameBytes(slots[0], chop));
    ReferenceDraws draws(seed);
    for (int i = 0; i < 5 + 3; ++i) // CHOP's five, then CHORUS's RATE, DEPTH and MIX
        draws.r();
    const float v = draws.v(a);
    EXPECT_EQ(slots[1].type, 5.0f);
    // The inserted chorus gets fixed values except at index 3, which is 0.6 raised by one draw;
    // its unused values are 0.
    const float expected[kSlotValues] = {0.25f, 0.45f, 0.55f, 0.6f + v, 0, 0, 0, 0};
    for (int j = 0; j < kSlotValues; ++j)
        EXPECT_EQ(slots[1].values[j], expected[j]) << j;
}

TEST(Variations, ChopDivisionStepsUpToTheLast) {
    const int div = paramIndex(kModuleChop, "DIV");
    const struct {
        float from, to;
    } cases[] = {{1.0f, 1.0f}, {0.2f, 0.4f}, {0.0f, 0.2f}, {0.5f, 0.8f}, {0.1f, 0.4f}, {0.89f, 1.0f}};
    for (const auto& c : cases) {
        Slots slots{};
        setDefaults(slots[0], kModuleChop);
        slots[0].values[div] = c.from;
        ASSERT_TRUE(varySlots(EvolveKind::MoreRhythm, 0.3f, 8u, 0, slots));
        EXPECT_EQ(slots[0].values[div], c.to) << "from " << c.from;
    }
}

TEST(Variations, SofterFollowsItsFormulas) {
    Slots slots{};
    const float x[] = {0.8f, 0.25f, 0.6f, 0.9f}; // DRIVE, MODE, TONE, MIX
    // Type 7 is the distortion, written directly so that the values are exactly those in x.
    slots[0].type = 7.0f;
    std::memcpy(slots[0].values, x, sizeof x);
    const uint32_t seed = 4242u;
    const float a = 0.7f;
    ASSERT_TRUE(varySlots(EvolveKind::Softer, a, seed, 0, slots));
    ReferenceDraws draws(seed);
    // MODE takes a draw too, though it stays unchanged, so each later parameter's draw depends on
    // it.
    const float v0 = draws.v(a), v1 = draws.v(a), v2 = draws.v(a), v3 = draws.v(a);
    (void)v1;
    // DRIVE is scaled by 1 - v, TONE lowered by half of v, and MIX scaled by 1 - 0.45v; with
    // amount 0.7, v lies roughly in [0.084, 0.224).
    EXPECT_EQ(slots[0].values[0], x[0] * (1.0f - v0));
    EXPECT_EQ(slots[0].values[1], x[1]);
    EXPECT_EQ(slots[0].values[2], x[2] - 0.5f * v2);
    EXPECT_EQ(slots[0].values[3], x[3] * (1.0f - 0.45f * v3));
}

TEST(Variations, WilderTakesASecondDrawForRandomOffsetsAndCapsFeedback) {
    // STUTTER: RATE, LEN, FB, MIX, SMOOTH. Every value but MIX takes a second draw right after its own.
    Slots slots{};
    const float x[] = {0.5f, 0.1f, 0.95f, 0.98f, 0.0f};
    slots[0].type = 2.0f;
    std::memcpy(slots[0].values, x, sizeof x);
    const uint32_t seed = 0x12345678u;
    const float a = 1.0f;
    ASSERT_TRUE(varySlots(EvolveKind::Wilder, a, seed, 0, slots));

    ReferenceDraws draws(seed);
    auto randomOffset = [&](float from) {
        const float v = draws.v(a);
        const float r2 = draws.r();
        // The second draw picks an offset in [-v, v), and the sum is clamped to [0, 1].
        const float y = from + (r2 * 2.0f * v - v);
        return y < 0.0f ? 0.0f : (y > 1.0f ? 1.0f : y);
    };
    EXPECT_EQ(slots[0].values[0], randomOffset(x[0]));
    EXPECT_EQ(slots[0].values[1], randomOffset(x[1]));
    const float fb = randomOffset(x[2]);
    // Stutter's FB is capped at 0.7 after the offset, so the start value of 0.95 cannot stay above
    // it.
    EXPECT_EQ(slots[0].values[2], fb > 0.7f ? 0.7f : fb);
    // MIX only rises, by 0.35v with one draw and no second one, capped at 1.0; this is why
    // SMOOTH's draws come after MIX's single one.
    EXPECT_EQ(slots[0].values[3], std::fmin(x[3] + 0.35f * draws.v(a), 1.0f));
    EXPECT_EQ(slots[0].values[4], randomOffset(x[4]));
}

TEST(Variations, WilderNeverLeavesFeedbackAboveTheGeneratorsRange) {
    struct Case {
        int32_t type;
        const char* name;
        float top;
    };
    // Each module's top is the highest feedback Wilder may leave, whatever the start value.
    const Case cases[] = {{kModuleStutter, "FB", 0.7f}, {kModuleDelay, "FB", 0.8f},
                          {kModulePhaser, "FB", 0.8f},  {kModuleFlanger, "FB", 0.85f},
                          {kModuleComb, "FB", 0.88f},   {kModuleReverse, "FEED", 0.6f}};
    for (const Case& c : cases) {
        const int j = paramIndex(c.type, c.name);
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            Slots slots{};
            setModule(slots[0], c.type, 0.5f);
            // Odd seeds start above the top, and even seeds start just below it, where a positive
            // offset could cross it.
            slots[0].values[j] = seed % 2 ? 1.0f : c.top - 0.01f; // above the top, or just below it
            varySlots(EvolveKind::Wilder, 1.0f, seed, 0, slots);
            ASSERT_LE(slots[0].values[j], c.top) << moduleName(c.type) << " seed " << seed;
        }
    }
}

TEST(Variations, FixedSlotsKeepTheirBytesAndEveryValueStaysNormalized) {
    // Locked and muted slots hold values no pass would write; they must come back untouched.
    VariationSlot odd;
    odd.type = 6.0f;
    for (int j = 0; j < kSlotValues; ++j)
        odd.values[j] = j % 2 ? 7.5f : -3.0f;
    for (int kind = 0; kind < kEvolveKindCount; ++kind) {
        for (uint32_t seed = 1; seed <= 50; ++seed) {
            Slots slots{};
            // Values near 1 and near 0 test that every pass clamps at both ends.
            setModule(slots[0], kModuleChop, 0.99f);
            slots[1] = odd;
            setModule(slots[2], kModuleStutter, 0.01f);
            slots[3] = odd;
            // Slot 3 is a tremolo, so a fixed rhythm module is on the chain while MoreRhythm runs.
            slots[3].type = 13.0f;
            setModule(slots[4], kModuleReverb, 1.0f);
            // Bits 1 and 3 fix slots 1 and 3, leaving slots 0, 2, 4 and 5 free to change or
            // receive an insertion.
            const uint32_t fixed = 0b01010;
            varySlots(static_cast<EvolveKind>(kind), 1.0f, seed, fixed, slots);
            EXPECT_TRUE(sameBytes(slots[1], odd));
            EXPECT_EQ(std::memcmp(slots[3].values, odd.values, sizeof odd.values), 0);
            EXPECT_EQ(slots[3].type, 13.0f);
            // Slot 5 starts empty, so an inserted module's values are checked as well.
            for (int i : {0, 2, 4, 5})
                for (float v : slots[i].values)
                    ASSERT_TRUE(v >= 0.0f && v <= 1.0f)
                        << "kind " << kind << " seed " << seed << " slot " << i;
        }
    }
}

TEST(Variations, SeedDecidesTheVariation) {
    Slots base{};
    setModule(base[0], kModuleDelay, 0.5f);
    setModule(base[1], kModuleGlitch, 0.5f);
    Slots a1, a2, b;
    std::memcpy(a1, base, sizeof base);
    std::memcpy(a2, base, sizeof base);
    std::memcpy(b, base, sizeof base);
    // Two runs with the same seed must match byte for byte, and a seed one apart must give a
    // different result.
    ASSERT_TRUE(varySlots(EvolveKind::Wilder, 0.45f, 1000u, 0, a1));
    ASSERT_TRUE(varySlots(EvolveKind::Wilder, 0.45f, 1000u, 0, a2));
    ASSERT_TRUE(varySlots(EvolveKind::Wilder, 0.45f, 1001u, 0, b));
    EXPECT_EQ(std::memcmp(a1, a2, sizeof a1), 0);
    EXPECT_NE(std::memcmp(a1, b, sizeof a1), 0);
    // Seed 0 stands for a fixed start rather than an all-zero xorshift state, which never moves.
    Slots z1, z2;
    std::memcpy(z1, base, sizeof base);
    std::memcpy(z2, base, sizeof base);
    // Seed 0 must behave exactly like the fixed start value it is replaced with.
    ASSERT_TRUE(varySlots(EvolveKind::Wilder, 0.45f, 0u, 0, z1));
    ASSERT_TRUE(varySlots(EvolveKind::Wilder, 0.45f, 0x9E3779B9u, 0, z2));
    EXPECT_EQ(std::memcmp(z1, z2, sizeof z1), 0);
}

} // namespace
} // namespace tovik
