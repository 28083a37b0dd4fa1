#pragma once
// The drawing operations the editor panel needs, in logical units. The implementation maps
// logical coordinates onto device pixels (x and y stretched independently), so line widths and
// font heights scale with the panel; callers never see device pixels.

#include <cstdint>
#include <string_view>

namespace tovik::editor {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    constexpr bool operator==(const Rgb&) const = default;
};

// {left, top, right, bottom}; the right and bottom edges are outside.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    constexpr bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
};

// The smallest rectangle that holds every point (count > 0), each point taking its pixel.
constexpr Rect boundsOf(const Point* points, int count) {
    Rect box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
    for (int i = 1; i < count; ++i) {
        box.left = points[i].x < box.left ? points[i].x : box.left;
        box.top = points[i].y < box.top ? points[i].y : box.top;
        box.right = points[i].x + 1 > box.right ? points[i].x + 1 : box.right;
        box.bottom = points[i].y + 1 > box.bottom ? points[i].y + 1 : box.bottom;
    }
    return box;
}

// Em heights 21 (bold), 12 and 11 logical units.
enum class Font { Large, Normal, Small };

enum class TextPlace {
    Left,            // vertically centred
    Centre,          // vertically centred
    Right,           // vertically centred
    LeftBottom,      // on the bottom edge
    LeftTopEllipsis, // at the top, "…" at the end when too long
    RightEllipsis,   // vertically centred, "…" at the end when too long
    LeftEllipsis,    // vertically centred, "…" at the end when too long
};

class Canvas {
  public:
    virtual ~Canvas() = default;

    virtual void fillRect(const Rect& rect, Rgb colour) = 0;
    // Many rectangles of one colour (the pixel scenes draw runs of cells).
    virtual void fillRects(const Rect* rects, int count, Rgb colour) = 0;
    // Corner ellipse of cornerW × cornerH; fill and/or outline (null: none).
    virtual void roundRect(const Rect& rect, int cornerW, int cornerH, const Rgb* fill, const Rgb* outline,
                           double penWidth) = 0;
    virtual void rectOutline(const Rect& rect, Rgb colour, double penWidth) = 0;
    virtual void line(Point from, Point to, Rgb colour, double penWidth) = 0;
    virtual void polyline(const Point* points, int count, Rgb colour, double penWidth) = 0;
    // The arc of the ellipse bounded by box, counter-clockwise as seen on the screen, from the
    // ray through start to the ray through end (the points need not lie on the ellipse).
    virtual void arc(const Rect& box, Point start, Point end, Rgb colour, double penWidth) = 0;
    virtual void ellipse(const Rect& box, const Rgb* fill, const Rgb* outline, double penWidth) = 0;
    // A closed shape through the points; fill and/or outline (null: none).
    virtual void polygon(const Point* points, int count, const Rgb* fill, const Rgb* outline,
                         double penWidth) = 0;
    // UTF-8 text on one line, transparent background, cut by the rectangle.
    virtual void text(const Rect& rect, std::string_view utf8, Font font, Rgb colour, TextPlace place) = 0;
    // Width of a text in logical units as text() lays it out. A canvas that draws no glyphs
    // gives an estimate.
    virtual double textWidth(std::string_view utf8, Font font) {
        return static_cast<double>(utf8.size()) * (font == Font::Large ? 12.0 : 7.0);
    }
};

} // namespace tovik::editor
