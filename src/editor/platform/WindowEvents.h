#pragma once
// What the child window reports to its owner, in device pixels, as plain values. The owner is the
// editor view; the window never calls into the panel or the session itself.

#include "editor/Canvas.h"
#include "editor/EditorKeys.h"

#include <string_view>

namespace tovik::editor {

class WindowEvents {
  public:
    virtual ~WindowEvents() = default;

    // Paint the whole panel in logical units; the canvas is clipped to what needs repainting.
    virtual void paint(Canvas& canvas) = 0;
    virtual void buttonDown(int x, int y) = 0;
    virtual void buttonUp(int x, int y) = 0;
    virtual void pointerMove(int x, int y) = 0;
    // Positive away from the user, one notch = 1.
    virtual void wheel(double delta) = 0;
    virtual void keyDown(Key key, bool ctrl, bool shift) = 0;
    virtual void characterInput(std::string_view utf8) = 0;
    // Another client grabbed the pointer in the middle of a press: no release will come.
    virtual void captureLost() = 0;
    // The work area or the X resources (Xft.dpi) changed.
    virtual void displayChanged() = 0;
    // Where the pointer shows the diagonal resize cursor.
    virtual bool resizeCornerAt(int x, int y) = 0;
};

} // namespace tovik::editor
