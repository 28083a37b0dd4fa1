// The module picker and the scale menu: items, placement, what a choice sets, and the menu's
// pointer and key handling.

#include "EditorFixture.h"

#include "model/Catalogue.h"
#include "model/ParameterCodec.h"

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::editor;
using namespace tovik::test;

namespace {
// These bounds are large enough that no level needs to be moved or flipped to fit.
constexpr Rect kScreen{-2000, -2000, 4000, 4000};
}

TEST(ModulePicker, EmptySlotThenOneSubmenuPerCategory) {
    const Menu menu = buildModulePicker();
    // There are seven items: "Empty slot" with command 1, then one submenu for each of the six
    // categories.
    ASSERT_EQ(menu.items.size(), 7u);
    EXPECT_EQ(menu.items[0].text, "Empty slot");
    EXPECT_EQ(menu.items[0].command, 1);
    // Each category lists module ids in the order its submenu must show them. A submenu item's
    // command is 100 plus the id, so SPACE's module 6 is command 106.
    const std::vector<std::pair<std::string, std::vector<int>>> expected = {
        {"GATE", {1, 2, 9}}, {"MOD", {4, 5, 10, 11, 12, 13, 14}},
        {"DRIVE", {7, 8}},   {"TIME", {3, 15, 16}},
        {"SPACE", {6}},      {"LOFI", {17}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MenuItem& group = menu.items[i + 1];
        EXPECT_EQ(group.text, expected[i].first);
        ASSERT_EQ(group.submenu.size(), expected[i].second.size()) << group.text;
        for (std::size_t j = 0; j < group.submenu.size(); ++j) {
            EXPECT_EQ(group.submenu[j].command, 100 + expected[i].second[j]);
            EXPECT_EQ(group.submenu[j].text, moduleName(expected[i].second[j]));
        }
    }
}

TEST(ModulePicker, OpensBelowTheNameStripOfTheSlot) {
    // Slot 0 and slot 5 with details shown give 517 and 817, which is 60 units per slot in that
    // layout.
    EXPECT_EQ(modulePickerPoint(3, false).y, 619);
    EXPECT_EQ(modulePickerPoint(3, false).x, 92);
    EXPECT_EQ(modulePickerPoint(0, true).y, 517);
    EXPECT_EQ(modulePickerPoint(5, true).y, 817);
    // Each coordinate is scaled and rounded: 92 * 1.25 = 115.0 and 619 * 1.25 = 773.75, which
    // becomes 774.
    const Point device = toDevice(modulePickerPoint(3, false), 1.25);
    EXPECT_EQ(device.x, 115); // 115.0
    EXPECT_EQ(device.y, 774); // 773.75 rounds up
}

TEST(ModulePicker, ChoiceSetsTheModuleAndItsCatalogueDefaults) {
    EditorFixture f;
    // Every slot field starts at 0.9, so the checks below show which values a choice overwrites
    // and which it leaves alone.
    for (int id = 0; id < kParameterCount; ++id)
        if (id >= kParamFirstSlotField) f.controller->params[id] = 0.9;
    ASSERT_TRUE(applyModuleCommand(*f.controller, 2, 106)); // REVERB
    EXPECT_NEAR(f.controller->params[slotTypeParamId(2)], moduleTypeValue(kModuleReverb), 1e-6);
    // These are REVERB's five catalogue defaults; the later values are expected at 0.0.
    const double reverb[] = {0.6, 0.45, 0.8, 0.35, 0.2};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(f.controller->params[slotValueParamId(2, j)], reverb[j], 1e-6);
    for (int j = 5; j < kSlotValues; ++j)
        EXPECT_DOUBLE_EQ(f.controller->params[slotValueParamId(2, j)], 0.0);
    EXPECT_EQ(f.controller->chain.slots[2].type, kModuleReverb);

    // Only the ring modulator's three parameters get defaults; the values past them keep the 0.9
    // set above.
    ASSERT_TRUE(applyModuleCommand(*f.controller, 4, 112)); // RING MOD: three parameters
    const ModuleDescriptor* ring = findModule(kModuleRingMod);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(f.controller->params[slotValueParamId(4, j)], ring->params[j].defaultValue, 1e-6);
    for (int j = 3; j < kSlotValues; ++j)
        EXPECT_DOUBLE_EQ(f.controller->params[slotValueParamId(4, j)], 0.9) << j;

    // Command 0, command 100 (module 0) and command 118 (module 18) are outside the picker's
    // choices, so each returns false.
    EXPECT_FALSE(applyModuleCommand(*f.controller, 0, 0));
    EXPECT_FALSE(applyModuleCommand(*f.controller, 0, 118));
    EXPECT_FALSE(applyModuleCommand(*f.controller, 0, 100));
}

TEST(ModulePicker, EmptySlotBeyondTheChainChangesOnlyTheParameter) {
    EditorFixture f;
    // With only two slots in the chain, slot 4 lies beyond it. Emptying slot 4 must zero its type
    // parameter and leave the chain equal to the copy taken first.
    f.controller->chain.count = 2;
    const Chain before = f.controller->chain;
    ASSERT_TRUE(applyModuleCommand(*f.controller, 4, kCommandEmptySlot));
    EXPECT_DOUBLE_EQ(f.controller->params[slotTypeParamId(4)], 0.0);
    EXPECT_TRUE(sameChain(f.controller->chain, before));
}

TEST(ScaleMenu, CheckMarkWithinSixTenthsOfAPercent) {
    struct Case {
        double scale;
        int checked; // command of the marked item, 0 for none
    };
    const Case cases[] = {{1.25, 125}, {1.2545, 125}, {1.2441, 125}, {1.2561, 0},
                          {0.75, 75},  {2.0, 200},    {1.1, 0}};
    for (const Case& c : cases) {
        const Menu menu = buildScaleMenu(c.scale);
        ASSERT_EQ(menu.items.size(), 9u);
        int marked = 0;
        for (const MenuItem& item : menu.items)
            if (item.checked) marked = marked == 0 ? item.command : -1;
        EXPECT_EQ(marked, c.checked) << c.scale;
    }
    // The first six items are percentages from 75% to 200%, and each command equals its percent.
    // After them come a separator, then the fit command 1001 and the reset command 1002.
    const Menu menu = buildScaleMenu(1.0);
    EXPECT_EQ(menu.items[0].text, "75%");
    EXPECT_EQ(menu.items[5].text, "200%");
    EXPECT_TRUE(menu.items[6].separator);
    EXPECT_EQ(menu.items[7].command, 1001);
    EXPECT_EQ(menu.items[7].text, "Fit to screen");
    EXPECT_EQ(menu.items[8].command, 1002);
    EXPECT_EQ(menu.items[8].text, "Reset to 100%");
}

TEST(ScaleMenu, CommandsAskTheViewForAStoredScale) {
    EditorFixture f;
    f.view.fit = 1.33;
    // 1001 asks for the view's fit scale, 1002 for 1.0, and a percentage command for percent /
    // 100. Every request is marked to persist.
    const std::pair<int, double> cases[] = {{1001, 1.33}, {1002, 1.0}, {75, 0.75}, {175, 1.75}};
    for (const auto& [command, scale] : cases) {
        f.view.scaleRequests.clear();
        f.input.applyScaleCommand(command);
        ASSERT_EQ(f.view.scaleRequests.size(), 1u) << command;
        EXPECT_DOUBLE_EQ(f.view.scaleRequests[0].scale, scale);
        EXPECT_TRUE(f.view.scaleRequests[0].persist);
    }
    f.view.scaleRequests.clear();
    // Commands 0 and 1, and the percentages 80 and 225 that the menu doesn't list, send no request
    // at all.
    for (int command : {0, 1, 80, 225})
        f.input.applyScaleCommand(command);
    EXPECT_TRUE(f.view.scaleRequests.empty());
}

TEST(MenuTracking, HoverOpensASubmenuAndAClickOnAnItemChoosesIt) {
    MenuTracker menu(buildModulePicker(), kScreen);
    const Rect space = menu.itemRect(0, 5);       // SPACE
    // A release with no press before it is taken as the end of the opening click and chooses
    // nothing, even over an item.
    menu.buttonUp(space.left + 5, space.top + 5); // the release of the opening press
    EXPECT_FALSE(menu.finished());
    menu.pointerMove(space.left + 5, space.top + 5);
    ASSERT_EQ(menu.levels(), 2);
    EXPECT_EQ(menu.openSubmenu(), 5);
    const Rect reverb = menu.itemRect(1, 0);
    // The submenu opens to the right of the root level with at most two units of overlap, and its
    // first item lines up with the parent item.
    EXPECT_GE(reverb.left, menu.levelRect(0).right - 2);
    EXPECT_EQ(reverb.top, space.top);
    menu.pointerMove(reverb.left + 5, reverb.top + 5);
    EXPECT_EQ(menu.hovered(1), 0);
    // Choosing happens on button-up; a press alone leaves the menu open.
    menu.buttonDown(reverb.left + 5, reverb.top + 5);
    EXPECT_FALSE(menu.finished());
    menu.buttonUp(reverb.left + 5, reverb.top + 5);
    ASSERT_TRUE(menu.finished());
    EXPECT_EQ(menu.result(), 106);

    // Hovering a plain item closes the submenu again.
    MenuTracker other(buildModulePicker(), kScreen);
    // Item 2 (MOD) is a submenu, so hovering it opens a second level. Item 0 is plain, so hovering
    // it closes that level again.
    other.pointerMove(10, other.itemRect(0, 2).top + 3);
    EXPECT_EQ(other.levels(), 2);
    other.pointerMove(10, other.itemRect(0, 0).top + 3);
    EXPECT_EQ(other.levels(), 1);
}

TEST(MenuTracking, OutsideClickEscapeAndFocusLossReturnZero) {
    MenuTracker outside(buildScaleMenu(1.0), kScreen);
    // A press outside every level ends the menu at once with result 0.
    outside.buttonDown(-20, -20);
    EXPECT_TRUE(outside.finished());
    EXPECT_EQ(outside.result(), 0);

    MenuTracker escape(buildScaleMenu(1.0), kScreen);
    escape.key(MenuKey::Escape);
    EXPECT_TRUE(escape.finished());
    EXPECT_EQ(escape.result(), 0);

    MenuTracker focus(buildScaleMenu(1.0), kScreen);
    // After dismiss, later keys are ignored and the result stays 0.
    focus.dismiss();
    focus.key(MenuKey::Enter);
    EXPECT_EQ(focus.result(), 0);

    // A click on the separator or a submenu title chooses nothing.
    MenuTracker separator(buildScaleMenu(1.0), kScreen);
    // Item 6 is the separator.
    const Rect line = separator.itemRect(0, 6);
    separator.buttonDown(line.left + 10, line.top + 4);
    separator.buttonUp(line.left + 10, line.top + 4);
    EXPECT_FALSE(separator.finished());
}

TEST(MenuTracking, KeysWalkTheMenu) {
    MenuTracker menu(buildModulePicker(), kScreen);
    // Right opens the highlighted category's submenu with its first item highlighted. Two more
    // Downs reach GATE's third module, 9, so Enter gives 109.
    menu.key(MenuKey::Down); // Empty slot
    menu.key(MenuKey::Down); // GATE
    menu.key(MenuKey::Right);
    EXPECT_EQ(menu.hovered(1), 0); // CHOP
    menu.key(MenuKey::Down);
    menu.key(MenuKey::Down);
    menu.key(MenuKey::Enter);
    EXPECT_EQ(menu.result(), 109); // GLITCH

    MenuTracker scale(buildScaleMenu(1.0), kScreen);
    scale.key(MenuKey::Up); // wraps to the last item
    scale.key(MenuKey::Up);
    scale.key(MenuKey::Enter);
    EXPECT_EQ(scale.result(), 1001); // the separator was skipped
}

TEST(MenuTracking, SubmenusStayWithinTheBounds) {
    // These bounds end at x = 200 and y = 120. The seven-item MOD submenu can't fit to the right,
    // so it is placed left of the root level and pushed up to stay above 120.
    MenuTracker menu(buildModulePicker(), {-500, -500, 200, 120});
    menu.pointerMove(10, menu.itemRect(0, 2).top + 3); // MOD: seven items
    const Rect sub = menu.levelRect(1);
    EXPECT_LE(sub.right, menu.levelRect(0).left + 2); // flipped to the left
    EXPECT_LE(sub.bottom, 120);
}

TEST(MenuDrawing, ItemsChecksAndSubmenuArrows) {
    MenuTracker scale(buildScaleMenu(1.5), kScreen);
    RecordingCanvas canvas;
    paintMenuLevel(canvas, scale, 0, {0, 0});
    EXPECT_NE(canvas.find("150%"), nullptr);
    EXPECT_NE(canvas.find("Reset to 100%"), nullptr);
    // At scale 1.5 only 150% is checked, and its mark is one polyline.
    EXPECT_EQ(canvas.polylines, 1); // one check mark
    EXPECT_EQ(canvas.lines, 1);     // one separator

    MenuTracker picker(buildModulePicker(), kScreen);
    picker.pointerMove(10, picker.itemRect(0, 5).top + 3);
    RecordingCanvas root;
    paintMenuLevel(root, picker, 0, {100, 200});
    // Each of the six categories draws one arrow polyline. Item rectangles are relative to the
    // level, so text is drawn at the item's top plus the origin's 200.
    EXPECT_EQ(root.polylines, 6); // an arrow per category
    EXPECT_EQ(root.find("Empty slot")->rect.top, picker.itemRect(0, 0).top + 200);
    RecordingCanvas sub;
    paintMenuLevel(sub, picker, 1, {0, 0});
    EXPECT_NE(sub.find("REVERB"), nullptr);
    // SPACE holds only module 6, so its level paints a single text.
    EXPECT_EQ(sub.texts.size(), 1u);
}

TEST(PanelMenuFallback, KeptInsideThePanelAndDrivenInPanelUnits) {
    // The picker for the last slot with details shown would run off the bottom of the panel.
    PanelMenu menu(buildModulePicker(), modulePickerPoint(5, true), {0, 0, 960, 936});
    const Rect root = menu.menu().levelRect(0);
    EXPECT_EQ(menu.origin().x, 92);
    EXPECT_EQ(menu.origin().y + root.height(), 936);

    const Rect lofi = menu.menu().itemRect(0, 6);
    // The pointer is given in panel units: item rectangles are relative to the menu, so the menu's
    // origin is added to them.
    const int x = menu.origin().x + lofi.left + 5;
    const int y = menu.origin().y + lofi.top + 5;
    menu.pointerMove(x, y);
    ASSERT_EQ(menu.menu().levels(), 2);
    // The opened submenu is also kept inside the panel.
    EXPECT_LE(menu.origin().y + menu.menu().levelRect(1).bottom, 936);
    const Rect skew = menu.menu().itemRect(1, 0);
    // Here a press comes before the release, so the release chooses SKEW, command 117.
    menu.buttonDown(menu.origin().x + skew.left + 5, menu.origin().y + skew.top + 5);
    menu.buttonUp(menu.origin().x + skew.left + 5, menu.origin().y + skew.top + 5);
    EXPECT_EQ(menu.result(), 117);

    RecordingCanvas canvas;
    // The paint covers both open levels, so text from the root level and from the submenu both
    // appear.
    menu.paint(canvas);
    EXPECT_NE(canvas.find("SKEW"), nullptr);
    EXPECT_NE(canvas.find("Empty slot"), nullptr);
}
