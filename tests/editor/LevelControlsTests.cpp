// The LEVEL switch beside SYNC: it flips the saved setting through the host and the panel shows it.
#include "PanelRender.h"

#include "controller/Controller.h"
#include "editor/Drawing.h"
#include "editor/LevelControls.h"
#include "editor/Panel.h"
#include "editor/SyncControls.h"

#include <gtest/gtest.h>

namespace tovik::test {
namespace {

using namespace editor;

bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(LevelToggle, SitsBesideSyncWithoutCoveringIt) {
    EXPECT_FALSE(overlap(kLevelToggleRect, kSyncToggleRect));
    EXPECT_FALSE(overlap(kLevelToggleRect, kSyncNoteRect)) << "the tempo note stays readable";
    EXPECT_EQ(kLevelToggleRect.top, kSyncToggleRect.top);
    EXPECT_FALSE(levelToggleHit(kSyncToggleRect.left, kSyncToggleRect.top));
    EXPECT_TRUE(levelToggleHit(kLevelToggleRect.right - 1, kLevelToggleRect.bottom - 1));
    EXPECT_FALSE(levelToggleHit(kLevelToggleRect.right, kLevelToggleRect.top));
}

TEST(LevelToggle, ClickFlipsTheParameterAndThePanelShowsIt) {
    Controller* controller = makeController();
    EditorState s;
    refreshSnapshot(s, controller);
    const int x = kLevelToggleRect.left + 4;
    const int y = kLevelToggleRect.top + 4;
    {
        PanelImage off(s, controller);
        EXPECT_EQ(off.at(x, y).r, palette::CardFill.r);
        EXPECT_EQ(off.at(x, y).g, palette::CardFill.g);
        EXPECT_EQ(off.at(x, y).b, palette::CardFill.b);
    }
    const int32_t counter = controller->changeCounter;
    toggleLevel(*controller);
    EXPECT_EQ(controller->getParamNormalized(kParamLevel), 1.0);
    EXPECT_TRUE(controller->extras.level) << "saved with the project";
    EXPECT_FALSE(controller->extras.sync);
    EXPECT_GT(controller->changeCounter, counter);
    snapshotChanged(s, controller);
    refreshSnapshot(s, controller);
    EXPECT_TRUE(snapshotChanged(s, controller)) << "the timer repaints for it";
    EXPECT_TRUE(s.snapshot.level);
    {
        PanelImage on(s, controller);
        const Rgb dark = characterDark(controller->character);
        EXPECT_EQ(on.at(x, y).r, dark.r);
        EXPECT_EQ(on.at(x, y).g, dark.g);
        EXPECT_EQ(on.at(x, y).b, dark.b);
        const Rect& sync = kSyncToggleRect;
        EXPECT_EQ(on.at(sync.left + 4, sync.top + 4).r, palette::CardFill.r) << "SYNC stays off";
    }
    toggleLevel(*controller);
    EXPECT_EQ(controller->getParamNormalized(kParamLevel), 0.0);
    EXPECT_FALSE(controller->extras.level);
    releaseController(controller);
}

} // namespace
} // namespace tovik::test
