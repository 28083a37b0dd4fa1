#pragma once
// The Canvas on a cairo context. Logical coordinates are stretched to device pixels by scaleX
// and scaleY independently; fills snap to whole device pixels so edges stay crisp at every
// scale, and pen widths and font heights grow with the panel.

#include "editor/Canvas.h"

#include <cairo.h>
#include <cstdint>
#include <utility>
#include <vector>

namespace tovik::editor {

class CairoCanvas final : public Canvas {
  public:
    // Draws onto cr in its current user space, which should be device pixels (identity matrix).
    CairoCanvas(cairo_t* cr, double scaleX, double scaleY);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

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

    // Width of a text in logical units, as text() would lay it out.
    double textWidth(std::string_view utf8, Font font) override;

  private:
    struct DeviceRect {
        double left, top, right, bottom;
    };
    struct GlyphRun {
        cairo_scaled_font_t* font = nullptr;
        std::vector<cairo_glyph_t> glyphs;
    };

    DeviceRect snap(const Rect& rect) const;
    // False when the logical rectangle (grown by margin units) lies wholly outside the clip, so
    // a partial repaint skips the work of everything it would not show.
    bool visible(const Rect& rect, int margin = 0) const;
    double devicePen(double penWidth) const;
    double lineCoordX(int x, double pen) const;
    double lineCoordY(int y, double pen) const;
    void setColour(Rgb colour);
    void setPen(double pen);
    // Fills path(0) and/or strokes path(half the pen) inside the shape; path returns false for
    // a shape too small to draw at that inset.
    template <typename Path>
    void fillAndOutline(Path&& path, const Rgb* fill, const Rgb* outline, double penWidth);
    cairo_scaled_font_t* scaledFont(cairo_font_face_t* face, Font font);
    // Lays the text out from x = 0 on the baseline; returns the advance width in device pixels.
    double layout(std::string_view utf8, Font font, std::vector<GlyphRun>& runs);

    // Whole-pixel fills written straight into an image target's pixels: what cairo would draw
    // for them, without its path and rasteriser per rectangle (the scene is thousands of cells).
    // Only for an image surface in device space whose clip is one whole-pixel rectangle (or
    // none); data stays null otherwise.
    struct DirectPixels {
        cairo_surface_t* surface = nullptr;
        unsigned char* data = nullptr;
        int stride = 0;
        int left = 0, top = 0, right = 0, bottom = 0; // the clip
    };
    void findDirectPixels();

    cairo_t* cr;
    double scaleX;
    double scaleY;
    cairo_font_options_t* options;
    double clipLeft, clipTop, clipRight, clipBottom;
    DirectPixels direct;
    std::vector<std::pair<std::pair<cairo_font_face_t*, Font>, cairo_scaled_font_t*>> fonts;
};

} // namespace tovik::editor
