/*
 * Builds the module-picker and UI-scale menus, gives the logical points they open at, and turns a
 * picker command into a module choice for a slot. MenuTracker is a small state machine: pointer
 * and key events update hoverRoot, hoverSub and submenuIndex until finish() records the one chosen
 * command (0 for none). After that, every event is ignored, so callers keep feeding events and
 * poll finished() and result(). paintMenuLevel draws one level from the tracker's public queries.
 * PanelMenu clamps a menu inside the panel and shifts panel coordinates into the tracker's
 * root-at-origin space.
 */
#include "editor/Menus.h"

#include "editor/Drawing.h"
#include "editor/PanelLayout.h"
#include "model/Catalogue.h"
#include "session/SoundSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tovik::editor {

namespace {

// itemHeight and levelSize add these per row, so a level is 2*kPad tall plus the sum of its row
// heights.
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kPad = 4;
// Canvas cannot measure text, so widths come from a generous average glyph width of the
// 12-unit font.
constexpr int kCharWidth = 8;
constexpr int kTextLeft = 26; // check mark column before the text
// Width kept on the right of each row for the submenu arrow; item text ends at row.right -
// kArrowColumn.
constexpr int kArrowColumn = 22;
constexpr int kMinWidth = 120;

int itemHeight(const MenuItem& item) {
    return item.separator ? kSeparatorHeight : kItemHeight;
}

// Sizes a level at the origin; callers use only its width and height. For the scale menu, the
// longest text is "Reset to 100%" (13 chars), so width = max(120, 26 + 104 + 22) = 152. Height = 8
// + 8 rows × 22 + one 9-unit separator = 193.
Rect levelSize(const std::vector<MenuItem>& items) {
    std::size_t longest = 0;
    int height = 2 * kPad;
    for (const MenuItem& item : items) {
        longest = std::max(longest, item.text.size());
        height += itemHeight(item);
    }
    const int width = std::max(kMinWidth, kTextLeft + kCharWidth * static_cast<int>(longest) + kArrowColumn);
    return {0, 0, width, height};
}

// Only separators are skipped; submenu titles are selectable, so hovering or arrowing onto them
// opens their submenu.
bool selectable(const MenuItem& item) {
    return !item.separator;
}

} // namespace

// Item 0 is "Empty slot"; each category becomes a title item with command 0 holding its modules. A
// module's command is kCommandFirstModule + its type, and applyModuleCommand reverses that
// mapping.
Menu buildModulePicker() {
    Menu menu;
    menu.items.push_back({kCommandEmptySlot, "Empty slot", false, false, {}});
    for (int category = 0; category < kCategoryCount; ++category) {
        MenuItem group{0, categoryName(category), false, false, {}};
        for (const ModuleDescriptor& module : moduleCatalogue())
            if (moduleCategory(module.type) == category)
                group.submenu.push_back({kCommandFirstModule + module.type, module.name, false, false, {}});
        // A category with no catalogue module gets no title item at all, rather than a title with
        // an empty submenu that would act as a plain item.
        if (!group.submenu.empty()) menu.items.push_back(std::move(group));
    }
    return menu;
}

// Each percent item's command is the percent itself (75..200 in steps of 25). For scale 1.25 the
// 125% item is checked, since |125 - 125| < 0.6; for scale 1.1 no item is checked.
Menu buildScaleMenu(double scale) {
    Menu menu;
    for (int percent = 75; percent <= 200; percent += 25) {
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", percent);
        // The 0.6 tolerance absorbs floating error in the stored scale, e.g. 1.253 gives |125.3 -
        // 125| = 0.3 and still checks 125%.
        const bool checked = std::fabs(scale * 100.0 - percent) < 0.6;
        menu.items.push_back({percent, text, checked, false, {}});
    }
    menu.items.push_back({0, "", false, true, {}});
    menu.items.push_back({kCommandFitScale, "Fit to screen", false, false, {}});
    menu.items.push_back({kCommandResetScale, "Reset to 100%", false, false, {}});
    return menu;
}

// slot is not range-checked here; it indexes the layout's slot array directly, so it must be a
// valid slot index.
Point modulePickerPoint(int slot, bool detailsShown) {
    const Rect& name = panelLayout(detailsShown).slot[static_cast<std::size_t>(slot)].name;
    return {name.left, name.bottom};
}

Point scaleMenuPoint() {
    const Rect& box = kDetailsLayout.scaleBox;
    return {box.left, box.bottom};
}

// std::lround rounds halves away from zero: logical (10, 21) at scale 1.5 gives (15, 32).
Point toDevice(Point logical, double scale) {
    return {static_cast<int>(std::lround(logical.x * scale)),
            static_cast<int>(std::lround(logical.y * scale))};
}

// Command 1 maps to module 0 (empty the slot); commands kCommandFirstModule+1 ..
// kCommandFirstModule+kModuleCount map to module types 1..kModuleCount. For example, 106 becomes
// type 6. kCommandFirstModule itself and everything else return false without touching the
// session.
bool applyModuleCommand(SoundSession& session, int slot, int command) {
    if (slot < 0 || slot >= kMaxSlots) return false;
    int module = -1;
    if (command == kCommandEmptySlot)
        module = 0;
    else if (command > kCommandFirstModule && command <= kCommandFirstModule + kModuleCount)
        module = command - kCommandFirstModule;
    if (module < 0) return false;

    session.pickModule(slot, module);
    return true;
}

// ---- MenuTracker ----

MenuTracker::MenuTracker(Menu menuIn, Rect boundsIn) : menu(std::move(menuIn)), bounds(boundsIn) {
    // The root is sized at the origin, which is why tracker coordinates have the root's top-left
    // at (0, 0).
    rootRect = levelSize(menu.items);
}

const std::vector<MenuItem>& MenuTracker::items(int level) const {
    // Level 1 is the open submenu only while one is open; any other call, including level 1 with
    // nothing open, gets the root items.
    if (level == 1 && submenuIndex >= 0) return menu.items[static_cast<std::size_t>(submenuIndex)].submenu;
    return menu.items;
}

Rect MenuTracker::levelRect(int level) const {
    return level == 1 && submenuIndex >= 0 ? subRect : rootRect;
}

// Walks the rows from area.top + kPad, summing their heights. Index 2 in a root of plain rows
// spans top 48 to bottom 70. An index past the end yields an empty Rect, which contains no point.
Rect MenuTracker::itemRect(int level, int index) const {
    const Rect area = levelRect(level);
    const auto& list = items(level);
    int top = area.top + kPad;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const int h = itemHeight(list[static_cast<std::size_t>(i)]);
        if (i == index) return {area.left, top, area.right, top + h};
        top += h;
    }
    return {};
}

// The union of the root and the open submenu, which may stick out to the left, right or below the
// root.
Rect MenuTracker::extent() const {
    Rect all = rootRect;
    if (submenuIndex >= 0) {
        all.left = std::min(all.left, subRect.left);
        all.top = std::min(all.top, subRect.top);
        all.right = std::max(all.right, subRect.right);
        all.bottom = std::max(all.bottom, subRect.bottom);
    }
    return all;
}

MenuTracker::Hit MenuTracker::hitTest(int x, int y) const {
    // Tests the submenu before the root because the two overlap by 2 units at the seam, and the
    // submenu is drawn on top. A point inside a level but on its padding gives index -1; a point
    // outside every level gives level -1.
    for (int level = levels() - 1; level >= 0; --level) {
        if (!levelRect(level).contains(x, y)) continue;
        const auto& list = items(level);
        for (int i = 0; i < static_cast<int>(list.size()); ++i)
            if (itemRect(level, i).contains(x, y)) return {level, i};
        return {level, -1};
    }
    return {};
}

void MenuTracker::openSub(int index) {
    // Re-opening the same index is a no-op, so the submenu's hover survives repeated pointer moves
    // over its parent.
    if (index == submenuIndex) return;
    hoverSub = -1;
    // Index -1 or an item without a submenu closes any open submenu; hoverSub was already cleared
    // just above.
    if (index < 0 || menu.items[static_cast<std::size_t>(index)].submenu.empty()) {
        submenuIndex = -1;
        return;
    }
    submenuIndex = index;
    const Rect size = levelSize(menu.items[static_cast<std::size_t>(index)].submenu);
    const Rect parent = itemRect(0, index);
    // Beside the parent item with its first item level with it; to the left when the right
    // side has no room, and lifted when it would run off the bottom.
    int left = rootRect.right - 2;
    // Example: root right edge 152, submenu 128 wide, so left = 150. With bounds.right 250 (150 +
    // 128 > 250), the submenu flips to 0 - 128 + 2 = -126. That happens only if bounds.left allows
    // it; otherwise it stays on the right even though it overflows.
    if (left + size.width() > bounds.right && rootRect.left - size.width() + 2 >= bounds.left)
        left = rootRect.left - size.width() + 2;
    // Lifting by kPad puts the submenu's first row at the parent row's top. If that overflows the
    // bottom, it is pulled up to end at bounds.bottom, but never above bounds.top.
    int top = parent.top - kPad;
    if (top + size.height() > bounds.bottom) top = std::max(bounds.top, bounds.bottom - size.height());
    subRect = {left, top, left + size.width(), top + size.height()};
}

void MenuTracker::finish(int command) {
    // The first finish wins; a later key or click cannot change the result once it is recorded.
    if (done) return;
    done = true;
    chosen = command;
}

void MenuTracker::pointerMove(int x, int y) {
    if (done) return;
    const Hit hit = hitTest(x, y);
    // Padding or a separator in the root clears hoverRoot but leaves any open submenu alone. A
    // plain item goes through openSub, which closes the submenu because that item has none.
    if (hit.level == 0) {
        hoverRoot =
            hit.index >= 0 && selectable(menu.items[static_cast<std::size_t>(hit.index)]) ? hit.index : -1;
        // Hovering an item shows its submenu, a plain item closes the one that was open.
        if (hoverRoot >= 0) openSub(hoverRoot);
    } else if (hit.level == 1) {
        const auto& list = items(1);
        hoverSub = hit.index >= 0 && selectable(list[static_cast<std::size_t>(hit.index)]) ? hit.index : -1;
        // Keeps the parent row lit while the pointer is inside its submenu.
        hoverRoot = submenuIndex;
    } else if (submenuIndex >= 0) {
        // Outside both levels with a submenu open, only the submenu hover is dropped, so the open
        // branch stays visible.
        hoverSub = -1;
    } else {
        hoverRoot = -1;
    }
}

void MenuTracker::buttonDown(int x, int y) {
    if (done) return;
    const Hit hit = hitTest(x, y);
    // A press outside every level closes the menu with no command.
    if (hit.level < 0) {
        finish(0);
        return;
    }
    // Arms the tracker so the matching release can choose; pointerMove then updates the hover for
    // the press point.
    armed = true;
    pointerMove(x, y);
}

void MenuTracker::buttonUp(int x, int y) {
    // The release of the press that opened the menu arrives here too; it chooses nothing.
    if (done || !armed) return;
    const Hit hit = hitTest(x, y);
    // Releasing on padding, a separator or a submenu title leaves the menu open.
    if (hit.level < 0 || hit.index < 0) return;
    const MenuItem& item = items(hit.level)[static_cast<std::size_t>(hit.index)];
    if (item.separator || !item.submenu.empty()) return;
    finish(item.command);
}

void MenuTracker::moveHover(int step) {
    // The keys move within the submenu once one of its items is lit, else within the root.
    const int level = submenuIndex >= 0 && hoverSub >= 0 ? 1 : 0;
    const auto& list = items(level);
    const int n = static_cast<int>(list.size());
    if (n == 0) return;
    int current = level == 0 ? hoverRoot : hoverSub;
    for (int tries = 0; tries < n; ++tries) {
        // Wraps around and skips separators, trying at most n rows. For example, with n = 4:
        // current 3 and step +1 gives 0; current -1 and step -1 gives 3.
        current = current < 0 ? (step > 0 ? 0 : n - 1) : (current + step + n) % n;
        if (selectable(list[static_cast<std::size_t>(current)])) break;
    }
    if (level == 0) {
        hoverRoot = current;
        // Moving to another root item closes the submenu of the previous one.
        if (submenuIndex >= 0 && submenuIndex != current) openSub(-1);
    } else {
        hoverSub = current;
    }
}

void MenuTracker::key(MenuKey key) {
    if (done) return;
    switch (key) {
    case MenuKey::Escape:
        // Escape closes the open submenu first, then the menu.
        if (submenuIndex >= 0 && hoverSub >= 0) {
            openSub(-1);
            return;
        }
        finish(0);
        return;
    case MenuKey::Up:
        moveHover(-1);
        return;
    case MenuKey::Down:
        moveHover(+1);
        return;
    case MenuKey::Right:
        if (hoverRoot >= 0 && !menu.items[static_cast<std::size_t>(hoverRoot)].submenu.empty()) {
            openSub(hoverRoot);
            // Right and Enter light the first submenu row, so a following Enter chooses it without
            // any pointer movement.
            hoverSub = 0;
        }
        return;
    case MenuKey::Left:
        // The parent stays in hoverRoot, so Down and Up continue from it.
        if (submenuIndex >= 0) openSub(-1);
        return;
    case MenuKey::Enter:
        // Enter inside a submenu finishes with that row's command; the tracker itself only moves
        // hoverSub onto selectable rows or sets it to 0.
        if (submenuIndex >= 0 && hoverSub >= 0) {
            finish(items(1)[static_cast<std::size_t>(hoverSub)].command);
        } else if (hoverRoot >= 0) {
            const MenuItem& item = menu.items[static_cast<std::size_t>(hoverRoot)];
            if (!item.submenu.empty()) {
                openSub(hoverRoot);
                hoverSub = 0;
            } else if (!item.separator) {
                finish(item.command);
            }
        }
        return;
    }
}

// Closes with result 0, the same as Escape or a press outside the menu.
void MenuTracker::dismiss() {
    finish(0);
}

// ---- Drawing ----

namespace {

Rect shifted(Rect r, Point offset) {
    return {r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
}

// The tick spans x + 8 .. x + 19, inside the kTextLeft column that precedes the item text.
void drawCheck(Canvas& canvas, const Rect& row, Rgb colour) {
    const int cy = (row.top + row.bottom) / 2;
    const Point tick[3] = {{row.left + 8, cy}, {row.left + 12, cy + 4}, {row.left + 19, cy - 5}};
    canvas.polyline(tick, 3, colour, 2.0);
}

// The chevron sits 11..15 units from the right edge, inside the kArrowColumn kept free of text.
void drawArrow(Canvas& canvas, const Rect& row, Rgb colour) {
    const int cy = (row.top + row.bottom) / 2;
    const Point arrow[3] = {{row.right - 15, cy - 4}, {row.right - 11, cy}, {row.right - 15, cy + 4}};
    canvas.polyline(arrow, 3, colour, 1.5);
}

} // namespace

void paintMenuLevel(Canvas& canvas, const MenuTracker& tracker, int level, Point offset) {
    // A level that is not open draws nothing, so callers can loop up to levels() or ask for both
    // levels.
    if (level >= tracker.levels()) return;
    const Rect area = shifted(tracker.levelRect(level), offset);
    canvas.fillRect(area, palette::HeaderFill);
    canvas.rectOutline(area, palette::Outline, 1.0);
    const auto& list = tracker.items(level);
    const int hover = tracker.hovered(level);
    const bool submenuParent = level == 0 && tracker.openSubmenu() >= 0;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const MenuItem& item = list[static_cast<std::size_t>(i)];
        const Rect row = shifted(tracker.itemRect(level, i), offset);
        if (item.separator) {
            const int cy = (row.top + row.bottom) / 2;
            canvas.line({row.left + 8, cy}, {row.right - 8, cy}, palette::Outline, 1.0);
            continue;
        }
        // The parent of the open submenu stays lit even after the pointer has moved into the
        // submenu or left both levels.
        const bool lit = i == hover || (submenuParent && i == tracker.openSubmenu());
        if (lit) canvas.fillRect({row.left + 2, row.top, row.right - 2, row.bottom}, palette::CardHover);
        if (item.checked) drawCheck(canvas, row, palette::TextBright);
        canvas.text({row.left + kTextLeft, row.top, row.right - kArrowColumn, row.bottom}, item.text,
                    Font::Normal, palette::TextBright, TextPlace::Left);
        if (!item.submenu.empty()) drawArrow(canvas, row, lit ? palette::TextBright : palette::TextDim);
    }
}

// ---- PanelMenu ----

Point PanelMenu::placed(const Menu& menu, Point wanted, Rect panel) {
    // Clamps the wanted corner so the root fits in the panel; if the menu is larger than the
    // panel, the panel's left or top edge wins. For example, panel right 960, width 152 and
    // wanted.x 900 give x = min(900, 808) = 808.
    const Rect size = levelSize(menu.items);
    return {std::max(panel.left, std::min(wanted.x, panel.right - size.width())),
            std::max(panel.top, std::min(wanted.y, panel.bottom - size.height()))};
}

// topLeft must be set before tracker is built, because the bounds are the panel translated by it.
// This relies on topLeft being declared before tracker. Those bounds are what lets submenus flip
// or lift to stay inside the panel.
PanelMenu::PanelMenu(Menu menu, Point wanted, Rect panel)
    : topLeft(placed(menu, wanted, panel)),
      tracker(std::move(menu), {panel.left - topLeft.x, panel.top - topLeft.y, panel.right - topLeft.x,
                                panel.bottom - topLeft.y}) {}

void PanelMenu::pointerMove(int x, int y) {
    // Panel coordinates become tracker coordinates by subtracting the menu's corner; each event
    // handler does the same.
    tracker.pointerMove(x - topLeft.x, y - topLeft.y);
}

void PanelMenu::buttonDown(int x, int y) {
    tracker.buttonDown(x - topLeft.x, y - topLeft.y);
}

void PanelMenu::buttonUp(int x, int y) {
    tracker.buttonUp(x - topLeft.x, y - topLeft.y);
}

void PanelMenu::paint(Canvas& canvas) const {
    // Level 0 is painted first, so the submenu covers the two-unit overlap with its parent.
    for (int level = 0; level < tracker.levels(); ++level)
        paintMenuLevel(canvas, tracker, level, topLeft);
}

} // namespace tovik::editor
