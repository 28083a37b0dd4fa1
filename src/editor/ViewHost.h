#pragma once
// What the input handling needs from the view that owns the window: its scale model, repaints
// and pop-up menus. The view handles the resize corner itself before it
// passes a press or a move on to the input. The editor view implements it; tests
// implement it with a recording fake, so the input logic runs without a window.
//
// The view and the input share one EditorState: the view's scale model reads detailsShown
// from it (applyScale sizes the window for the layout it finds there) and keeps scale, width,
// height and resizeDragging in it up to date.

#include "editor/Canvas.h"

#include <functional>

namespace tovik::editor {

struct Menu;

class ViewHost {
  public:
    virtual ~ViewHost() = default;

    // Clamps, asks the host for the matching size and, with persist, writes the scale file.
    // False when the host refused (the size then stays as it was).
    virtual bool applyScale(double scale, bool persist) = 0;
    // The largest scale whose panel fits the screen's work area.
    virtual double fitScale() = 0;
    virtual void saveScaleFile() = 0;
    // Repaint the whole window (coalesced; painting happens later from the event loop).
    virtual void invalidate() = 0;

    // Shows menu with its top-left corner at the logical point and returns at once; done runs
    // later, from the event loop, with the chosen command or 0 when the menu was dismissed. The
    // view stays alive until done has run. False when no menu could be shown (done never runs).
    // The press that opened the menu may still hold the pointer; the menu takes it over.
    virtual bool openMenu(const Menu& menu, Point logicalTopLeft, std::function<void(int command)> done) = 0;
    virtual bool menuOpen() const = 0;
};

} // namespace tovik::editor
