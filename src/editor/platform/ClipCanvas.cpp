/*
 * Wraps another canvas and forwards a drawing call only when the shape, grown by a margin for pen
 * width and antialiasing, overlaps the clip area. Each shape call first reduces its geometry to a
 * bounding rectangle, tests it with reaches, then calls the same method on the target unchanged.
 * textWidth and fillRects go straight through with no test.
 */
#include "editor/platform/ClipCanvas.h"

#include <algorithm>
#include <cmath>

namespace tovik::editor {

// The margin is 2 plus the pen width rounded up, and a negative pen counts as 0. For example, pen
// 1.5 gives 2 + 2 = 4. A rect whose right is 97 then still reaches an area whose left is 100,
// because 97 + 4 = 101 > 100.
bool ClipCanvas::reaches(const Rect& rect, double penWidth) const {
    const int margin = 2 + static_cast<int>(std::ceil(std::max(0.0, penWidth)));
    return rect.left - margin < area.right && rect.right + margin > area.left &&
           rect.top - margin < area.bottom && rect.bottom + margin > area.top;
}

void ClipCanvas::fillRect(const Rect& rect, Rgb colour) {
    if (reaches(rect, 0)) target.fillRect(rect, colour);
}

void ClipCanvas::fillRects(const Rect* rects, int count, Rgb colour) {
    // Forwarded without any reach test, so every rectangle passed here reaches the target.
    target.fillRects(rects, count, colour);
}

void ClipCanvas::roundRect(const Rect& rect, int cornerW, int cornerH, const Rgb* fill, const Rgb* outline,
                           double penWidth) {
    if (reaches(rect, penWidth)) target.roundRect(rect, cornerW, cornerH, fill, outline, penWidth);
}

void ClipCanvas::rectOutline(const Rect& rect, Rgb colour, double penWidth) {
    if (reaches(rect, penWidth)) target.rectOutline(rect, colour, penWidth);
}

void ClipCanvas::line(Point from, Point to, Rgb colour, double penWidth) {
    // Right and bottom are exclusive, so the +1 gives a horizontal or vertical line a box one unit
    // thick instead of an empty one.
    const Rect box{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                   std::max(from.y, to.y) + 1};
    if (reaches(box, penWidth)) target.line(from, to, colour, penWidth);
}

void ClipCanvas::polyline(const Point* points, int count, Rgb colour, double penWidth) {
    // An empty point list draws nothing, not even on the target.
    if (count <= 0) return;
    const Rect box = boundsOf(points, count);
    if (reaches(box, penWidth)) target.polyline(points, count, colour, penWidth);
}

void ClipCanvas::polygon(const Point* points, int count, const Rgb* fill, const Rgb* outline,
                         double penWidth) {
    if (count <= 0) return;
    const Rect box = boundsOf(points, count);
    if (reaches(box, penWidth)) target.polygon(points, count, fill, outline, penWidth);
}

void ClipCanvas::arc(const Rect& box, Point start, Point end, Rgb colour, double penWidth) {
    if (reaches(box, penWidth)) target.arc(box, start, end, colour, penWidth);
}

void ClipCanvas::ellipse(const Rect& box, const Rgb* fill, const Rgb* outline, double penWidth) {
    if (reaches(box, penWidth)) target.ellipse(box, fill, outline, penWidth);
}

void ClipCanvas::text(const Rect& rect, std::string_view utf8, Font font, Rgb colour, TextPlace place) {
    // Text is cut by its rectangle, so the rectangle bounds it.
    if (reaches(rect, 0)) target.text(rect, utf8, font, colour, place);
}

} // namespace tovik::editor
