// The panel's copy of the controller's values and the check that decides full repaints.
#include "PanelRender.h"

#include "controller/Controller.h"
#include "editor/Panel.h"
#include "editor/PanelText.h"
#include "model/Catalogue.h"
#include "model/Chain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tovik::test {
namespace {

using namespace editor;

// Each test gets a new controller from makeController, released again in TearDown.
class Snapshot : public ::testing::Test {
  protected:
    void SetUp() override { controller = makeController(); }
    void TearDown() override { releaseController(controller); }
    Controller* controller = nullptr;
    EditorState state;
};

TEST_F(Snapshot, FirstTickRepaintsThenOnlyChangesDo) {
    // snapshotChanged reports a difference once after a refresh that changed values, then nothing
    // until something differs again.
    refreshSnapshot(state, controller);
    EXPECT_TRUE(snapshotChanged(state, controller));
    EXPECT_FALSE(snapshotChanged(state, controller));

    // Moves chaos to the other side of 0.5, so the new value always differs from the old one
    // whatever it was.
    controller->params[kParamChaos] = controller->params[kParamChaos] < 0.5 ? 0.75 : 0.25;
    controller->lastChaos = -1.0f;
    refreshSnapshot(state, controller);
    EXPECT_TRUE(snapshotChanged(state, controller));
    EXPECT_FALSE(snapshotChanged(state, controller));

    state.presetListOpen = true;
    // Opening the preset list counts as a change with no refresh, so the check also looks at the
    // editor's own flags.
    EXPECT_TRUE(snapshotChanged(state, controller));
    // The mute change is seen with no refresh in between, so the check reads the controller's mute
    // parameters itself.
    controller->params[muteParamId(3)] = 1.0;
    EXPECT_TRUE(snapshotChanged(state, controller));
    // A new change count alone makes the check report a difference once.
    ++controller->changeCounter;
    EXPECT_TRUE(snapshotChanged(state, controller));
    EXPECT_FALSE(snapshotChanged(state, controller));

    // A value that is no number never compares equal, so it keeps asking for repaints.
    state.snapshot.slotValues[2][7] = std::numeric_limits<float>::quiet_NaN();
    // NaN never equals itself, so every later check still sees a difference.
    EXPECT_TRUE(snapshotChanged(state, controller));
    EXPECT_TRUE(snapshotChanged(state, controller));

    EditorState none;
    // With no controller there is nothing to compare, and the check reports no change.
    EXPECT_FALSE(snapshotChanged(none, nullptr));
}

TEST_F(Snapshot, PresetPositionAndShownName) {
    ASSERT_GT(controller->factoryPresets.size(), 3);
    // A name matching factory entry 3 puts the position at 3, and the shown name is cut to 63
    // characters.
    controller->currentPresetName = controller->factoryPresets[3].name;
    refreshSnapshot(state, controller);
    EXPECT_EQ(state.snapshot.presetPosition, 3);
    EXPECT_EQ(state.snapshot.shownPresetName, controller->factoryPresets[3].name.substr(0, 63));
    // The count covers factory and user presets together, and presetIndexList holds one entry per
    // preset.
    EXPECT_EQ(state.snapshot.presetCount, controller->factoryPresets.size() + controller->userPresets.size());
    EXPECT_EQ(static_cast<int>(state.presetIndexList.size()), state.snapshot.presetCount);

    // An empty name matches no preset: position -1 and "(unsaved)".
    controller->currentPresetName.clear();
    refreshSnapshot(state, controller);
    EXPECT_EQ(state.snapshot.presetPosition, -1);
    EXPECT_EQ(state.snapshot.shownPresetName, "(unsaved)");

    controller->currentPresetName = "no such preset";
    // While a name is being edited, the shown name comes from the edit buffer: 80 'n's are cut to
    // 63.
    state.nameEditing = true;
    state.nameEditBuffer = std::string(80, 'n');
    refreshSnapshot(state, controller);
    EXPECT_EQ(state.snapshot.presetPosition, -1);
    EXPECT_EQ(state.snapshot.shownPresetName, std::string(63, 'n'));
}

TEST_F(Snapshot, SlotsAndTheirPages) {
    refreshSnapshot(state, controller);
    // Keeps the last type from 1 to 17, other than 6, whose module has eight values, to compare
    // with type 6.
    int glitch = 0;
    for (int type = 1; type <= 17; ++type) {
        if (type != 6 && findModule(type)->paramCount == 8) {
            glitch = type;
        }
    }
    ASSERT_NE(glitch, 0);
    struct Case {
        int type;
        float shimmer;
        bool page2;
    };
    // Each case gives a type, its eighth value (index 7), and whether slot 0 should open on page
    // 2. In these cases, page 2 opens only for type 6 with a nonzero eighth value; values 5 and 6
    // are zeroed each time.
    const Case cases[] = {{6, 0.4f, true}, {6, 0.0f, false}, {glitch, 0.9f, false}};
    for (const Case& c : cases) {
        // A different type in between, so the slot counts as newly loaded.
        controller->chain.slots[0].type = 1;
        refreshSnapshot(state, controller);
        // The chain must hold at least one slot for slot 0 to be read.
        controller->chain.count = std::max(controller->chain.count, 1);
        controller->chain.slots[0].type = c.type;
        controller->params[slotValueParamId(0, 7)] = c.shimmer;
        controller->params[slotValueParamId(0, 5)] = 0.0;
        controller->params[slotValueParamId(0, 6)] = 0.0;
        refreshSnapshot(state, controller);
        EXPECT_EQ(state.snapshot.slotType[0], static_cast<float>(c.type));
        EXPECT_EQ(state.snapshot.slotValues[0][7], c.shimmer);
        EXPECT_EQ(state.slotShowsPage2[0], c.page2) << "type " << c.type << " shimmer " << c.shimmer;
        // The page the user turned to stays while the type stays.
        state.slotShowsPage2[0] = !c.page2;
        refreshSnapshot(state, controller);
        EXPECT_EQ(state.slotShowsPage2[0], !c.page2);
    }
    // A type outside the catalogue counts as empty.
    controller->chain.slots[0].type = 99;
    refreshSnapshot(state, controller);
    EXPECT_EQ(state.snapshot.slotType[0], 0.0f);
}

// "N modules active" counts the slots that work on the sound: a muted slot passes its input
// unchanged, an empty one holds nothing.
TEST_F(Snapshot, ActiveModulesLeaveOutMutedAndEmptySlots) {
    // Four slots: chop, empty, delay and reverb, so three can be active.
    controller->chain = Chain{};
    controller->chain.count = 4;
    const int types[] = {kModuleChop, kModuleNone, kModuleDelay, kModuleReverb};
    for (int k = 0; k < 4; ++k)
        controller->chain.slots[k].type = types[k];
    struct Case {
        uint32_t muted;
        int active;
    };
    // Bit k of muted mutes slot k. 0b1 mutes chop, leaving 2; 0b10 mutes only the empty slot, so 3
    // stay; 0b1101 mutes all three modules, leaving 0; 0b100000 mutes slot 5, which lies past the
    // chain's four slots, so 3 stay.
    const Case cases[] = {{0, 3}, {0b1, 2}, {0b10, 3}, {0b1101, 0}, {0b100000, 3}};
    for (const Case& c : cases) {
        // Every slot's mute parameter is written, up to kMaxSlots, so no mute from an earlier case
        // lingers.
        for (int k = 0; k < kMaxSlots; ++k)
            controller->params[muteParamId(k)] = (c.muted >> k) & 1u ? 1.0 : 0.0;
        refreshSnapshot(state, controller);
        EXPECT_EQ(state.snapshot.activeModules, c.active) << "mutes " << c.muted;
    }
    // rfind with position 0 checks only that the text starts with the phrase.
    EXPECT_EQ(statusLineText(2).rfind("2 modules active", 0), 0u);
}

} // namespace
} // namespace tovik::test
