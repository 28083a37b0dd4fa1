// The controller beside the real processor from the loaded bundle: the edits a controller
// reports make the processor play the chain the controller shows, and the processor's state
// and chain message bring a controller to what the processor plays.

#include "ControllerFixture.h"
#include "Playing.h"

#include "model/Catalogue.h"

#include <gtest/gtest.h>
#include <map>

using namespace Steinberg;
using namespace tovik;
using namespace tovik::test;

namespace {

// What a host does with reported edits: the last performed value of each id goes to the
// processor's next block.
std::map<int32, double> forwardedEdits(host::ComponentHandler& handler) {
    std::map<int32, double> params;
    for (const auto& edit : handler.edits)
        if (edit.kind == 'p') params[static_cast<int32>(edit.id)] = edit.value;
    handler.edits.clear();
    return params;
}

void playBlocks(Playing& p, const std::map<int32, double>& params, int blocks = 12) {
    ASSERT_EQ(p.run(p.block, params), kResultOk);
    for (int i = 1; i < blocks; ++i)
        ASSERT_EQ(p.run(p.block), kResultOk);
}

// The processor's chain as its state reports it against the controller's own chain.
void expectSameChain(const StateFields& played, const Controller& c) {
    ASSERT_EQ(played.chain.count, c.chain.count);
    for (int i = 0; i < c.chain.count; ++i)
        EXPECT_EQ(std::memcmp(&played.chain.slots[i], &c.chain.slots[i], sizeof(Slot)), 0) << "slot " << i;
}

void load(Controller& c, const std::vector<char>& bytes) {
    auto stream = owned(new host::MemoryStream(bytes));
    ASSERT_EQ(c.setComponentState(stream.get()), kResultOk);
}

} // namespace

TEST(ProcessorSync, EditsOfEveryCharacterButtonMakeTheProcessorPlayTheControllersChain) {
    Playing p;
    auto c = makeInitializedController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    load(*c, p.saveState());

    for (int32_t character = 0; character < kCharacterCount; ++character) {
        SCOPED_TRACE(character);
        c->newRandomSound(character);
        playBlocks(p, forwardedEdits(*handler));
        const StateFields played = p.state();
        EXPECT_EQ(played.seed, c->currentSeed);
        EXPECT_EQ(played.character, character);
        EXPECT_EQ(played.chaos, static_cast<float>(c->params[kParamChaos]));
        expectSameChain(played, *c);
        EXPECT_EQ(p.reportedSeed(), c->currentSeed);
    }

    // RANDOM with a locked slot: both sides keep the same slot of the chain they had.
    c->toggleSlotLock(0);
    c->toggleSlotLock(2);
    for (int i = 0; i < 3; ++i) {
        const Slot kept = c->chain.slots[0];
        c->rerollSound();
        playBlocks(p, forwardedEdits(*handler));
        const StateFields played = p.state();
        EXPECT_EQ(played.seed, c->currentSeed);
        EXPECT_EQ(played.lockMask, 0b101);
        expectSameChain(played, *c);
        if (kept.type != 0) {
            EXPECT_EQ(std::memcmp(&c->chain.slots[0], &kept, sizeof kept), 0);
        }
    }
    c->setComponentHandler(nullptr);
}

TEST(ProcessorSync, APresetReachesTheProcessorSlotBySlot) {
    Playing p;
    auto c = makeInitializedController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    load(*c, p.saveState());

    Preset preset = c->factoryPresets[c->factoryPresets.size() - 1];
    c->applyPreset(preset);
    playBlocks(p, forwardedEdits(*handler));
    const StateFields played = p.state();
    EXPECT_EQ(played.seed, c->currentSeed);
    expectSameChain(played, *c);
    c->setComponentHandler(nullptr);
}

TEST(ProcessorSync, StateAndMessageBringAControllerToWhatTheProcessorPlays) {
    Playing p;
    // A processor sound with a host edit of one slot on top of its generated chain.
    StateWriter seeded;
    seeded.header(0x5EED1234, 0.7f).word(7);
    ASSERT_EQ(p.loadState(seeded.bytes), kResultOk);
    playBlocks(p, {{kParamCharacter, 0.5}});
    playBlocks(p, {{kParamSeedHigh, seedHighValue(0x5EED1234u)}, {kParamSeedLow, seedLowValue(0x5EED1234u)}});
    playBlocks(p, {{slotValueParamId(0, 0), 0.125}, {muteParamId(1), 1.0}});
    const std::vector<char> processorState = p.saveState();
    const StateFields played = parseState(processorState);
    ASSERT_EQ(played.seed, 0x5EED1234u);
    ASSERT_GT(played.chain.count, 0);
    ASSERT_EQ(played.chain.slots[0].values[0], 0.125f);

    // Through the chain message sent on connect.
    auto byMessage = makeInitializedController();
    FUnknownPtr<Vst::IConnectionPoint> processorPoint(p.component);
    ASSERT_TRUE(processorPoint);
    ASSERT_EQ(processorPoint->connect(static_cast<Vst::IConnectionPoint*>(byMessage.get())), kResultOk);
    EXPECT_EQ(byMessage->currentSeed, 0x5EED1234u);
    expectSameChain(played, *byMessage);
    processorPoint->disconnect(static_cast<Vst::IConnectionPoint*>(byMessage.get()));

    // Through the processor state; the controller's own state then restores the same processor.
    auto byState = makeInitializedController();
    load(*byState, processorState);
    expectSameChain(played, *byState);
    EXPECT_EQ(byState->character, played.character);
    EXPECT_EQ(byState->lockMask(), static_cast<uint32_t>(played.lockMask));
    EXPECT_EQ(byState->params[muteParamId(1)], 1.0);

    const std::vector<char> controllerState = stateBytes(*byState);
    Playing restored;
    ASSERT_EQ(restored.loadState(controllerState), kResultOk)
        << "the processor reads the leading section of a controller state";
    const std::vector<char> again = restored.saveState();
    EXPECT_EQ(again, processorState);
}

TEST(ProcessorSync, HostAutomationAndReportedSeedsKeepBothSidesOnOneChain) {
    Playing p;
    auto c = makeInitializedController();
    load(*c, p.saveState());

    // The host hands the same values to both sides: the processor in a block, the controller
    // through setParamNormalized. The processor's answer, a new seed, comes back the same way.
    // No editor is open: nothing else brings the controller along.
    const auto automate = [&](const std::map<int32, double>& params) {
        for (const auto& [id, value] : params)
            ASSERT_EQ(c->setParamNormalized(static_cast<Vst::ParamID>(id), value), kResultOk);
        playBlocks(p, params);
        double high = 0, low = 0;
        if (p.reported(kParamSeedHigh, high) && p.reported(kParamSeedLow, low)) {
            c->setParamNormalized(kParamSeedHigh, high);
            c->setParamNormalized(kParamSeedLow, low);
        }
    };
    // The slot fields a host reads back are the chain that plays.
    const auto expectSlotFieldsPlayed = [&](const StateFields& played) {
        for (int k = 0; k < kMaxSlots; ++k) {
            const int32_t type = k < played.chain.count ? played.chain.slots[k].type : 0;
            EXPECT_DOUBLE_EQ(c->params[slotTypeParamId(k)], moduleTypeValue(type)) << "slot " << k;
            for (int j = 0; j < 8; ++j)
                EXPECT_DOUBLE_EQ(c->params[slotValueParamId(k, j)],
                                 type != 0 ? played.chain.slots[k].values[j] : 0.0)
                    << "slot " << k << " value " << j;
        }
    };

    SCOPED_TRACE("trigger");
    automate({{kParamRandomize, 0.0}});
    automate({{kParamRandomize, 1.0}});
    StateFields played = p.state();
    EXPECT_EQ(c->currentSeed, played.seed) << "a trigger the processor acted on";
    expectSameChain(played, *c);

    SCOPED_TRACE("chaos and trigger");
    automate({{kParamChaos, 0.9}, {kParamRandomize, 0.0}});
    played = p.state();
    expectSameChain(played, *c);
    automate({{kParamRandomize, 1.0}});
    played = p.state();
    EXPECT_EQ(c->currentSeed, played.seed);
    expectSameChain(played, *c);
    expectSlotFieldsPlayed(played);

    SCOPED_TRACE("character");
    automate({{kParamCharacter, 0.75}});
    played = p.state();
    ASSERT_EQ(played.character, 3);
    EXPECT_EQ(c->character, 3);
    EXPECT_EQ(c->currentSeed, played.seed) << "the seed the processor drew for the character";
    expectSameChain(played, *c);
    expectSlotFieldsPlayed(played);

    SCOPED_TRACE("a seed from the host");
    automate({{kParamSeedHigh, seedHighValue(0x12345678u)}, {kParamSeedLow, seedLowValue(0x12345678u)}});
    played = p.state();
    ASSERT_EQ(played.seed, 0x12345678u);
    EXPECT_EQ(c->currentSeed, played.seed);
    expectSameChain(played, *c);
    expectSlotFieldsPlayed(played);

    SCOPED_TRACE("slot values");
    ASSERT_GT(c->chain.count, 0);
    // Values every module has; the processor ignores values past a module's parameter count.
    automate({{slotValueParamId(0, 1), 0.3125}, {slotValueParamId(0, 2), 0.875}});
    played = p.state();
    expectSameChain(played, *c);
    EXPECT_EQ(c->chain.slots[0].values[1], 0.3125f);
}
