/*
 * Implements Canvas with plain cairo paths and cairo's own font selection. The constructor saves
 * the context and scales it from logical units to device pixels, and the destructor restores it,
 * so every call in between works in logical units and the canvas must end before the context does.
 * Each primitive builds a path, sets the colour through colour(), then fills it or strokes it
 * through stroke(); fill and outline variants rebuild the path because cairo_fill consumes it.
 */
#include "editor/platform/SketchCanvas.h"

#include <cmath>
#include <string>

namespace tovik::editor {

SketchCanvas::SketchCanvas(cairo_t* context, double scaleX, double scaleY) : cr(context) {
    // Paired with the cairo_restore in the destructor, which undoes this scale and anything else
    // left set on the context.
    cairo_save(cr);
    cairo_scale(cr, scaleX, scaleY);
}

SketchCanvas::~SketchCanvas() {
    cairo_restore(cr);
}

void SketchCanvas::colour(Rgb c) {
    // Channels 0..255 become cairo's 0..1 range.
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void SketchCanvas::stroke(Rgb c, double penWidth) {
    colour(c);
    // Zero or negative widths become 1; the width is in logical units, because it is read under
    // the constructor's scale at stroke time.
    cairo_set_line_width(cr, penWidth > 0 ? penWidth : 1.0);
    cairo_stroke(cr);
}

void SketchCanvas::fillRect(const Rect& r, Rgb c) {
    if (r.empty()) return;
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    colour(c);
    cairo_fill(cr);
}

void SketchCanvas::fillRects(const Rect* rects, int count, Rgb c) {
    // All non-empty rectangles go into one path and are filled in a single call.
    for (int i = 0; i < count; ++i)
        if (!rects[i].empty())
            cairo_rectangle(cr, rects[i].left, rects[i].top, rects[i].width(), rects[i].height());
    colour(c);
    cairo_fill(cr);
}

void SketchCanvas::roundRect(const Rect& r, int cornerW, int cornerH, const Rgb* fill, const Rgb* outline,
                             double penWidth) {
    // Radii are half the corner size, limited to half the rectangle: cornerW 10 on a rectangle 6
    // wide gives rx 3.
    const double rx = std::min(cornerW / 2.0, r.width() / 2.0);
    const double ry = std::min(cornerH / 2.0, r.height() / 2.0);
    auto path = [&] {
        cairo_new_path(cr);
        // Corners run clockwise from top-right; each entry is a centre and a start angle, and each
        // arc covers a quarter turn, with cairo joining consecutive arcs by straight edges.
        const double corners[4][3] = {{r.right - rx, r.top + ry, -M_PI / 2},
                                      {r.right - rx, r.bottom - ry, 0},
                                      {r.left + rx, r.bottom - ry, M_PI / 2},
                                      {r.left + rx, r.top + ry, M_PI}};
        for (const auto& k : corners) {
            cairo_save(cr);
            cairo_translate(cr, k[0], k[1]);
            cairo_scale(cr, rx > 0 ? rx : 1e-6, ry > 0 ? ry : 1e-6);
            cairo_arc(cr, 0, 0, 1, k[2], k[2] + M_PI / 2);
            // The scale applies only while the arc is added; the path keeps its coordinates, so
            // the later stroke is not distorted.
            cairo_restore(cr);
        }
        cairo_close_path(cr);
    };
    if (fill != nullptr) {
        path();
        colour(*fill);
        cairo_fill(cr);
    }
    if (outline != nullptr) {
        path();
        stroke(*outline, penWidth);
    }
}

void SketchCanvas::rectOutline(const Rect& r, Rgb c, double penWidth) {
    // The half-unit inset puts a one-unit pen on the centres of the rectangle's edge pixels: a
    // rectangle from 0 to 10 is traced from 0.5 to 9.5.
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
    stroke(c, penWidth);
}

void SketchCanvas::line(Point from, Point to, Rgb c, double penWidth) {
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
    stroke(c, penWidth);
}

void SketchCanvas::polyline(const Point* points, int count, Rgb c, double penWidth) {
    // Fewer than two points draw nothing.
    if (count < 2) return;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    stroke(c, penWidth);
}

void SketchCanvas::ellipsePath(const Rect& box) {
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, (box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
    cairo_scale(cr, std::max(box.width() / 2.0, 1e-6), std::max(box.height() / 2.0, 1e-6));
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void SketchCanvas::arc(const Rect& box, Point start, Point end, Rgb c, double penWidth) {
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = std::max(box.width() / 2.0, 1e-6), ry = std::max(box.height() / 2.0, 1e-6);
    // Dividing by each radius gives the angle on the unit circle that the scale below maps onto
    // the ellipse.
    const double a0 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
    const double a1 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // Counter-clockwise on screen is decreasing angle with y pointing down.
    cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
    // Stroked after the restore, so the pen keeps its width instead of being stretched by the
    // radii.
    stroke(c, penWidth);
}

void SketchCanvas::ellipse(const Rect& box, const Rgb* fill, const Rgb* outline, double penWidth) {
    if (fill != nullptr) {
        ellipsePath(box);
        colour(*fill);
        cairo_fill(cr);
    }
    if (outline != nullptr) {
        ellipsePath(box);
        stroke(*outline, penWidth);
    }
}

void SketchCanvas::text(const Rect& r, std::string_view utf8, Font font, Rgb c, TextPlace place) {
    // cairo needs a NUL-terminated string, which a string_view does not guarantee.
    const std::string s(utf8);
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    // The clip and font settings end with the cairo_restore below.
    cairo_clip(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           font == Font::Large ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font == Font::Large ? 21 : font == Font::Normal ? 12 : 11);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    double x = r.left;
    // Placement uses the text's advance width: RightEllipsis is aligned as Right is, and other
    // places keep the left edge.
    if (place == TextPlace::Centre) x = r.left + (r.width() - ext.x_advance) / 2;
    if (place == TextPlace::Right || place == TextPlace::RightEllipsis) x = r.right - ext.x_advance;
    // Centres the baseline vertically: a height of 20 with ascent 11 and descent 3 puts the
    // baseline at top + 14.
    double y = r.top + (r.height() + fe.ascent - fe.descent) / 2;
    if (place == TextPlace::LeftBottom) y = r.bottom - fe.descent;
    if (place == TextPlace::LeftTopEllipsis) y = r.top + fe.ascent;
    colour(c);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

} // namespace tovik::editor
