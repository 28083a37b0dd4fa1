// Host edits of slot parameters reaching the controller's own chain. Runs on the controller
// class directly: the chain is not visible through the VST 3 interfaces.

#include "controller/Controller.h"
#include "model/Catalogue.h"

#include "pluginterfaces/base/smartpointer.h"

#include <gtest/gtest.h>

using namespace Steinberg;

namespace {

// Returns the controller in an owning IPtr, so it is released when the test's pointer goes out of
// scope. The tests then write its public chain, params and localChainPending fields directly.
IPtr<tovik::Controller> makeController() {
    return owned(new tovik::Controller());
}

} // namespace

// The chain starts with two slots. Setting the module of slot 4 raises the count to five, and
// slots 2 and 3 stay at type 0. The new slot's values come from the parameter cache written just
// below, not from the edit itself.
TEST(SlotParameters, ModuleBeyondTheChainGrowsItAndLeavesTheGapEmpty) {
    auto c = makeController();
    c->chain.count = 2;
    c->chain.slots[0].type = tovik::kModuleChop;
    c->chain.slots[1].type = tovik::kModuleDelay;
    c->params[tovik::slotValueParamId(4, 0)] = 0.25;
    c->params[tovik::slotValueParamId(4, 7)] = 0.75;

    // The second argument 0 picks the slot's module, which is why the test checks a type and not a
    // value.
    c->applySlotParameter(4, 0, 0.3f);
    EXPECT_EQ(c->chain.count, 5);
    EXPECT_EQ(c->chain.slots[4].type, 5) << "trunc(17 * 0.3 + 0.5)";
    EXPECT_EQ(c->chain.slots[2].type, 0);
    EXPECT_EQ(c->chain.slots[3].type, 0);
    EXPECT_FLOAT_EQ(c->chain.slots[4].values[0], 0.25f) << "values reload from the parameter cache";
    EXPECT_FLOAT_EQ(c->chain.slots[4].values[7], 0.75f);
}

// The IDs in this table follow one pattern. A slot's module is 7 plus 6 per slot, so 7, 13 and 25
// for slots 0, 1 and 3, and its P1 to P5 follow it. Hidden P6 to P8 start at 50, with three per
// slot: 53 is P6 of slot 1 and 67 is P8 of slot 5.
TEST(SlotParameters, WhatEachEditChanges) {
    struct Case {
        const char* what;
        Vst::ParamID id;
        double value;
        int count;      // chain count afterwards
        int slot;       // slot to look at
        int32_t type;   // its type afterwards
        int valueIndex; // -1: no value checked
        float expected;
    };
    // Starting chain: two slots, chop and delay, all values 0.1.
    const Case cases[] = {
        {"P1 of slot 0", 8, 0.6, 2, 0, tovik::kModuleChop, 0, 0.6f},
        {"P5 of slot 1", 18, 0.9, 2, 1, tovik::kModuleDelay, 4, 0.9f},
        {"P1 of an empty slot beyond the chain", 26, 0.6, 2, 3, 0, 0, 0.0f},
        {"empty module beyond the chain", 25, 0.0, 2, 3, 0, -1, 0.0f},
        {"module of slot 1 cleared", 13, 0.0, 2, 1, 0, -1, 0.0f},
        {"module above 17 clamps to the last type", 7, 1.0, 2, 0, tovik::kModuleSkew, -1, 0.0f},
        {"hidden P6 of slot 1", 53, 0.4, 2, 1, tovik::kModuleDelay, 5, 0.4f},
        {"hidden P8 of slot 5 ignores the count", 67, 0.8, 2, 5, 0, 7, 0.8f},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh controller, so no edit carries over into the next case.
        auto ctl = makeController();
        ctl->chain.count = 2;
        ctl->chain.slots[0].type = tovik::kModuleChop;
        ctl->chain.slots[1].type = tovik::kModuleDelay;
        for (auto& slot : ctl->chain.slots)
            for (float& v : slot.values)
                v = 0.1f;
        // With this value zeroed, the case editing P1 of slot 3 can show that nothing was written.
        // The value stays 0 instead of becoming 0.6 or the shared 0.1.
        ctl->chain.slots[3].values[0] = 0.0f;

        ASSERT_EQ(ctl->setParamNormalized(c.id, c.value), kResultOk) << c.what;
        EXPECT_EQ(ctl->chain.count, c.count) << c.what;
        EXPECT_EQ(ctl->chain.slots[c.slot].type, c.type) << c.what;
        if (c.valueIndex >= 0) {
            EXPECT_FLOAT_EQ(ctl->chain.slots[c.slot].values[c.valueIndex], c.expected) << c.what;
        }
    }
}

// The flag is set by hand before each edit. Seed high, seed low and character edits must clear it,
// and chaos must leave it set.
TEST(SlotParameters, SeedAndCharacterEditsHandTheLeadBackToTheHost) {
    for (Vst::ParamID id : {tovik::kParamSeedHigh, tovik::kParamSeedLow, tovik::kParamCharacter}) {
        auto c = makeController();
        c->localChainPending = true;
        c->setParamNormalized(id, 0.5);
        EXPECT_FALSE(c->localChainPending) << id;
    }
    auto c = makeController();
    c->localChainPending = true;
    c->setParamNormalized(tovik::kParamChaos, 0.5);
    EXPECT_TRUE(c->localChainPending) << "chaos does not";
}
