#pragma once
// The two pop-up menus (module picker, UI scale): their items and command ids, where they open,
// what a chosen command does, and the menu itself as a small state machine over plain pointer
// and key events with its drawing through Canvas. Shown either in pop-up windows of its own or,
// when those cannot take the pointer, drawn over the panel; both use the same tracker.

#include "editor/Canvas.h"

#include <string>
#include <vector>

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

inline constexpr int kCommandEmptySlot = 1;
inline constexpr int kCommandFirstModule = 100; // + module type 1..17
inline constexpr int kCommandFitScale = 1001;
inline constexpr int kCommandResetScale = 1002;

struct MenuItem {
    int command = 0; // 0 for separators and submenu titles
    std::string text;
    bool checked = false;
    bool separator = false;
    std::vector<MenuItem> submenu; // not empty: the item opens this submenu
};

struct Menu {
    std::vector<MenuItem> items;
};

// "Empty slot", then one submenu per module category in category order, modules in catalogue
// order.
Menu buildModulePicker();
// 75 % .. 200 %, the one within 0.6 % of scale checked; a separator; fit and reset.
Menu buildScaleMenu(double scale);

// Top-left corners in logical units: the left end of slot's (0..5) name strip, just below it;
// below the left end of the scale box.
Point modulePickerPoint(int slot, bool detailsShown);
Point scaleMenuPoint();
// Logical → device pixels, each coordinate rounded to the nearest integer.
Point toDevice(Point logical, double scale);

// Puts the chosen module into slot with its catalogue defaults (parameters it lacks keep their
// values). False for any command that is not a picker item.
bool applyModuleCommand(SoundSession& session, int slot, int command);

enum class MenuKey { Escape, Enter, Up, Down, Left, Right };

// An open menu and at most one open submenu. Coordinates are logical units with the root menu's
// top-left at (0, 0); level 0 is the root, level 1 the open submenu.
class MenuTracker {
  public:
    // bounds: where submenus may go (same coordinates), so they stay on the screen or panel.
    MenuTracker(Menu menu, Rect bounds);

    void pointerMove(int x, int y);
    void buttonDown(int x, int y);
    void buttonUp(int x, int y);
    void key(MenuKey key);
    // Focus lost or the view went away.
    void dismiss();

    bool finished() const { return done; }
    int result() const { return chosen; }

    int levels() const { return submenuIndex >= 0 ? 2 : 1; }
    const std::vector<MenuItem>& items(int level) const;
    Rect levelRect(int level) const;
    Rect itemRect(int level, int index) const;
    int hovered(int level) const { return level == 0 ? hoverRoot : hoverSub; }
    int openSubmenu() const { return submenuIndex; }
    // The whole area the menu may cover while open (root plus any submenu).
    Rect extent() const;

  private:
    struct Hit {
        int level = -1;
        int index = -1;
    };
    Hit hitTest(int x, int y) const;
    void openSub(int index);
    void finish(int command);
    void moveHover(int step);

    Menu menu;
    Rect bounds;
    Rect rootRect;
    Rect subRect;
    int submenuIndex = -1;
    int hoverRoot = -1;
    int hoverSub = -1;
    bool armed = false; // a press inside the menu since it opened
    bool done = false;
    int chosen = 0;
};

// A menu drawn over the editor's own panel, for when pop-up windows cannot take the pointer.
// Coordinates are the panel's logical units; the menu is kept inside the panel.
class PanelMenu {
  public:
    PanelMenu(Menu menu, Point logicalTopLeft, Rect panel);

    void pointerMove(int x, int y);
    void buttonDown(int x, int y);
    void buttonUp(int x, int y);
    void key(MenuKey key) { tracker.key(key); }
    void dismiss() { tracker.dismiss(); }
    bool finished() const { return tracker.finished(); }
    int result() const { return tracker.result(); }
    Point origin() const { return topLeft; }
    const MenuTracker& menu() const { return tracker; }
    void paint(Canvas& canvas) const;

  private:
    static Point placed(const Menu& menu, Point wanted, Rect panel);

    Point topLeft;
    MenuTracker tracker;
};

// Draws one level; offset is added to the tracker's coordinates (the pop-up window of a level
// draws it at its own origin, the panel fallback at the menu's place on the panel).
void paintMenuLevel(Canvas& canvas, const MenuTracker& tracker, int level, Point offset);

} // namespace tovik::editor
