#pragma once
// Paints the panel into an image surface at a scale and reads its pixels in logical units.

#include "editor/Canvas.h"
#include "editor/EditorState.h"

#include <cairo.h>

namespace tovik {
class Controller;
}

namespace tovik::test {

class PanelImage {
  public:
    PanelImage(editor::EditorState& state, Controller* controller);
    ~PanelImage();
    PanelImage(const PanelImage&) = delete;
    PanelImage& operator=(const PanelImage&) = delete;

    // The device pixel at the centre of logical cell (x, y).
    editor::Rgb at(int x, int y) const;
    // Device pixels in the logical rectangle that differ from colour.
    int countOther(const editor::Rect& rect, editor::Rgb colour) const;
    // The leftmost logical column in rect holding a pixel unlike colour, or rect.right when none.
    int leftmostOther(const editor::Rect& rect, editor::Rgb colour) const;
    // The vertical middle, in logical units, of the device rows in rect holding a pixel unlike
    // colour (the ink of a text on that colour); NaN when there is none.
    double inkMiddle(const editor::Rect& rect, editor::Rgb colour) const;

  private:
    editor::Rgb device(int x, int y) const;
    double scale;
    cairo_surface_t* surface;
};

// A controller initialized like a host does, without a host; released by the caller.
Controller* makeController();
void releaseController(Controller* controller);

} // namespace tovik::test
