// Where the LEVEL switch sits beside SYNC; clicking either is in SyncControlsTests.cpp.
#include "editor/LevelControls.h"
#include "editor/SyncControls.h"

#include <gtest/gtest.h>

namespace tovik::test {
namespace {

using namespace editor;

// Both edge tests are strict, so rectangles that only share an edge do not count as overlapping;
// for example, a.right == b.left gives false.
bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(LevelToggle, SitsBesideSyncWithoutCoveringIt) {
    EXPECT_FALSE(overlap(kLevelToggleRect, kSyncToggleRect));
    EXPECT_FALSE(overlap(kLevelToggleRect, kSyncNoteRect)) << "the tempo note stays readable";
    // The switch shares the top edge of the SYNC toggle, so the two sit on one row.
    EXPECT_EQ(kLevelToggleRect.top, kSyncToggleRect.top);
    EXPECT_FALSE(levelToggleHit(kSyncToggleRect.left, kSyncToggleRect.top));
    // The hit test includes right - 1 and bottom - 1 but excludes right itself, so the toggle's
    // right edge is exclusive, as in overlap.
    EXPECT_TRUE(levelToggleHit(kLevelToggleRect.right - 1, kLevelToggleRect.bottom - 1));
    EXPECT_FALSE(levelToggleHit(kLevelToggleRect.right, kLevelToggleRect.top));
}

} // namespace
} // namespace tovik::test
