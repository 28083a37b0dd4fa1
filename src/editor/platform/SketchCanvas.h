#pragma once
// A plain cairo canvas used until the full one with the bundled fonts is in: shapes through
// cairo paths and text through cairo's own font selection.
// TODO: replace with CairoCanvas once it is merged.

#include "editor/platform/Canvas.h"

#include <cairo.h>

namespace tovik::editor {

class SketchCanvas final : public Canvas {
  public:
    SketchCanvas(cairo_t* cr, double scaleX, double scaleY);
    ~SketchCanvas() override;

    void fillRect(const Rect& rect, Rgb colour) override;
    void fillRects(const Rect* rects, int count, Rgb colour) override;
    void roundRect(const Rect& rect, int cornerW, int cornerH, const Rgb* fill, const Rgb* outline,
                   double penWidth) override;
    void rectOutline(const Rect& rect, Rgb colour, double penWidth) override;
    void line(Point from, Point to, Rgb colour, double penWidth) override;
    void polyline(const Point* points, int count, Rgb colour, double penWidth) override;
    void arc(const Rect& box, Point start, Point end, Rgb colour, double penWidth) override;
    void ellipse(const Rect& box, const Rgb* fill, const Rgb* outline, double penWidth) override;
    void text(const Rect& rect, std::string_view utf8, Font font, Rgb colour, TextPlace place) override;

  private:
    void colour(Rgb c);
    void stroke(Rgb c, double penWidth);
    void ellipsePath(const Rect& box);
    cairo_t* cr;
};

} // namespace tovik::editor
