#pragma once
// Passes on only the drawing that can reach a given area. The timer repaints a small part of the
// panel many times a second; the panel paints everything each time, and laying out text that
// the clip throws away anyway is most of that cost.

#include "editor/Canvas.h"

namespace tovik::editor {

class ClipCanvas final : public Canvas {
  public:
    // area in logical units; shapes are tested with a margin for pens and antialiasing.
    ClipCanvas(Canvas& target, const Rect& area) : target(target), area(area) {}

    void fillRect(const Rect& rect, Rgb colour) override;
    void fillRects(const Rect* rects, int count, Rgb colour) override;
    void roundRect(const Rect& rect, int cornerW, int cornerH, const Rgb* fill, const Rgb* outline,
                   double penWidth) override;
    void rectOutline(const Rect& rect, Rgb colour, double penWidth) override;
    void line(Point from, Point to, Rgb colour, double penWidth) override;
    void polyline(const Point* points, int count, Rgb colour, double penWidth) override;
    void arc(const Rect& box, Point start, Point end, Rgb colour, double penWidth) override;
    void ellipse(const Rect& box, const Rgb* fill, const Rgb* outline, double penWidth) override;
    void polygon(const Point* points, int count, const Rgb* fill, const Rgb* outline,
                 double penWidth) override;
    void text(const Rect& rect, std::string_view utf8, Font font, Rgb colour, TextPlace place) override;
    double textWidth(std::string_view utf8, Font font) override { return target.textWidth(utf8, font); }

  private:
    bool reaches(const Rect& rect, double penWidth) const;

    Canvas& target;
    Rect area;
};

} // namespace tovik::editor
