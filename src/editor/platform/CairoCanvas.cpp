/*
 * Paints the editor's drawing calls, given in logical units, onto a cairo context at a device
 * scale. Each shape is snapped to whole device pixels and skipped when it lies outside the clip
 * read at construction. Small filled rectangles are written straight into an image surface's
 * pixels when the context allows it; everything else goes through cairo paths. Text is split into
 * runs by font face, with a fallback face where the primary lacks a glyph, and scaled fonts are
 * cached per face and font for the canvas's life. The constructor saves the context and sets the
 * SOURCE operator, and the destructor restores it and frees the cached fonts.
 */
#include "editor/platform/CairoCanvas.h"

#include "editor/platform/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>

namespace tovik::editor {

namespace {

// Text longer than this many code points is laid out only up to the limit.
constexpr size_t kMaxTextChars = 255;

// Decodes UTF-8; a byte that starts no valid sequence stands for the character of its own code.
std::vector<uint32_t> codePoints(std::string_view text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size() && out.size() < kMaxTextChars) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // Classifies the lead byte: F0 to F4 take three continuation bytes, E0 to EF two, and C2
        // to DF one. Bytes from F5 up fall into the two-byte test and are reset just below. C0,
        // C1, 80 to BF and ASCII take none.
        int extra = b0 >= 0xF0 && b0 < 0xF5 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : 0;
        if (b0 >= 0xF5) {
            extra = 0;
        }
        // Masks the lead's payload bits: 0x3F >> 1 is 0x1F for two-byte forms, 0x0F for three and
        // 0x07 for four.
        uint32_t cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
        // A byte of 0x80 or above that starts no sequence is invalid from the start.
        bool valid = b0 < 0x80 || extra > 0;
        if (extra > 0) {
            // The last continuation byte sits at i + extra, which must still be inside the text.
            if (i + extra >= text.size()) {
                valid = false;
            }
            for (int k = 1; valid && k <= extra; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                if ((b & 0xC0) != 0x80) {
                    valid = false;
                } else {
                    cp = (cp << 6) | (b & 0x3F);
                }
            }
            // Rejects overlong three- and four-byte forms, UTF-16 surrogates and values past
            // U+10FFFF. Lead bytes C0 and C1 already exclude overlong two-byte forms.
            if (valid && ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
                          (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))) {
                valid = false;
            }
        }
        if (!valid) {
            // Only the lead byte is consumed, so decoding restarts at the next byte. A stray 0xE9,
            // for example, becomes U+00E9.
            out.push_back(b0);
            ++i;
        } else {
            out.push_back(cp);
            i += 1 + extra;
        }
    }
    return out;
}

// Encodes one code point. The values it receives come from codePoints, so they are at most
// 0x10FFFF.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

// The clip extents are read once, in the context's user coordinates, and visible compares scaled
// logical edges against them. The save made here is matched by the restore in the destructor,
// which brings the caller's operator back.
CairoCanvas::CairoCanvas(cairo_t* cr_, double scaleX_, double scaleY_)
    : cr(cr_), scaleX(scaleX_), scaleY(scaleY_), options(cairo_font_options_create()) {
    // Unhinted metrics keep text widths proportional to the scale, so what fits at 1.0 fits
    // at every scale; grey antialiasing keeps image-surface output independent of the screen.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
    // Every colour is opaque, so SOURCE gives what OVER would, and pixman fills it faster.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
}

// Read at every fill: the owner of a canvas that lives on may clip its context differently for
// each repaint.
void CairoCanvas::findDirectPixels() {
    // Cleared first, so every early return leaves data null and fillRects falls back to cairo.
    direct = {};
    cairo_surface_t* target = cairo_get_target(cr);
    // Direct writes need an image surface that is not redirected into a pushed group.
    if (target != cairo_get_group_target(cr) || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    // Both formats store one 32-bit xRGB word per pixel, which the single store in fillRects
    // relies on.
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    // Only an identity matrix and a zero device offset make snapped device coordinates the
    // surface's own pixel coordinates.
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != 0 || m.y0 != 0 || ox != 0 || oy != 0)
        return;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    DirectPixels d;
    d.right = cairo_image_surface_get_width(target);
    d.bottom = cairo_image_surface_get_height(target);
    // A clip that cairo cannot give as rectangles, or that needs more than one, turns direct
    // writes off. One rectangle with whole-pixel edges narrows the writable area to it.
    bool usable = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles <= 1;
    if (usable && clip->num_rectangles == 1) {
        const cairo_rectangle_t& r = clip->rectangles[0];
        usable = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
                 r.height == std::floor(r.height);
        d.left = std::max(d.left, static_cast<int>(r.x));
        d.top = std::max(d.top, static_cast<int>(r.y));
        d.right = std::min(d.right, static_cast<int>(r.x + r.width));
        d.bottom = std::min(d.bottom, static_cast<int>(r.y + r.height));
    }
    cairo_rectangle_list_destroy(clip);
    if (!usable) return;
    // Flushed so cairo finishes pending drawing before the pixels are touched; fillRects marks the
    // written area dirty afterwards.
    cairo_surface_flush(target);
    d.data = cairo_image_surface_get_data(target);
    d.stride = cairo_image_surface_get_stride(target);
    if (d.data == nullptr) return;
    d.surface = target;
    direct = d;
}

// The margin is in logical units. The comparisons are strict, so a rectangle that only touches the
// clip's edge counts as not visible.
bool CairoCanvas::visible(const Rect& rect, int margin) const {
    return (rect.right + margin) * scaleX > clipLeft && (rect.left - margin) * scaleX < clipRight &&
           (rect.bottom + margin) * scaleY > clipTop && (rect.top - margin) * scaleY < clipBottom;
}

CairoCanvas::~CairoCanvas() {
    cairo_restore(cr);
    for (auto& entry : fonts) {
        cairo_scaled_font_destroy(entry.second);
    }
    cairo_font_options_destroy(options);
}

// Each edge is rounded on its own, so neighbours that share an edge share a device edge. At scale
// 1.5, cells 0..3 and 3..6 become 0..5 (4.5 rounds up) and 5..9, with no gap and no overlap.
CairoCanvas::DeviceRect CairoCanvas::snap(const Rect& rect) const {
    return {std::round(rect.left * scaleX), std::round(rect.top * scaleY), std::round(rect.right * scaleX),
            std::round(rect.bottom * scaleY)};
}

// Averages the two scales and rounds, never below 1: pen 1 gives 1 at scale 1.25 and 2 at scale
// 1.5.
double CairoCanvas::devicePen(double penWidth) const {
    return std::max(1.0, std::round(penWidth * (scaleX + scaleY) * 0.5));
}

// A pen of odd device width sits on a pixel centre, an even one on the pixel edge, so
// horizontal and vertical strokes cover whole pixels.
double CairoCanvas::lineCoordX(int x, double pen) const {
    // For example, pen 1 and x 10 at scale 1.5 give 15.5, the centre of pixel column 15.
    return std::round(x * scaleX) + (std::fmod(pen, 2.0) != 0.0 ? 0.5 : 0.0);
}

double CairoCanvas::lineCoordY(int y, double pen) const {
    return std::round(y * scaleY) + (std::fmod(pen, 2.0) != 0.0 ? 0.5 : 0.0);
}

void CairoCanvas::setColour(Rgb colour) {
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
}

void CairoCanvas::setPen(double pen) {
    cairo_set_line_width(cr, pen);
    // Pens over 1.5 device pixels get round caps and joins. Thinner ones keep butt caps and miter
    // joins, so they end on the pixel.
    const bool wide = pen > 1.5;
    cairo_set_line_cap(cr, wide ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, wide ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
}

void CairoCanvas::fillRect(const Rect& rect, Rgb colour) {
    fillRects(&rect, 1, colour);
}

void CairoCanvas::fillRects(const Rect* rects, int count, Rgb colour) {
    // Small rectangles (the scene's cells) go straight into the pixels; large ones to pixman,
    // whose fills are faster than a loop of stores.
    constexpr int kDirectArea = 4096;
    // Opaque xRGB word: alpha FF, then red, green and blue bytes.
    const uint32_t pixel =
        0xFF000000u | static_cast<uint32_t>(colour.r) << 16 | static_cast<uint32_t>(colour.g) << 8 | colour.b;
    findDirectPixels();
    // The dirty box starts inverted, so the first direct fill sets it and no direct fill leaves
    // dirtyRight at or below dirtyLeft.
    int dirtyLeft = direct.right, dirtyTop = direct.bottom, dirtyRight = direct.left,
        dirtyBottom = direct.top;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (rects[i].empty() || !visible(rects[i])) {
            continue;
        }
        const DeviceRect d = snap(rects[i]);
        if (d.right <= d.left || d.bottom <= d.top) {
            continue;
        }
        // The area is counted in device pixels. A 3-unit scene cell at scale 2.0 is 6 × 6 = 36
        // pixels and goes direct, while 64 × 64 = 4096 is the largest area that does.
        if (direct.data != nullptr && (d.right - d.left) * (d.bottom - d.top) <= kDirectArea) {
            const int left = std::max(direct.left, static_cast<int>(d.left));
            const int top = std::max(direct.top, static_cast<int>(d.top));
            const int right = std::min(direct.right, static_cast<int>(d.right));
            const int bottom = std::min(direct.bottom, static_cast<int>(d.bottom));
            if (right <= left || bottom <= top) {
                continue;
            }
            // Opaque, so the pixel is the colour whatever was there (full alpha in ARGB32).
            for (int y = top; y < bottom; ++y) {
                auto* row =
                    reinterpret_cast<uint32_t*>(direct.data + static_cast<ptrdiff_t>(y) * direct.stride);
                std::fill(row + left, row + right, pixel);
            }
            dirtyLeft = std::min(dirtyLeft, left);
            dirtyTop = std::min(dirtyTop, top);
            dirtyRight = std::max(dirtyRight, right);
            dirtyBottom = std::max(dirtyBottom, bottom);
            continue;
        }
        // Larger rectangles gather into one path, filled once with the colour after the loop.
        cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
        any = true;
    }
    // Tells cairo which pixels were written behind its back, so copies it keeps of the surface are
    // refreshed.
    if (dirtyRight > dirtyLeft) {
        cairo_surface_mark_dirty_rectangle(direct.surface, dirtyLeft, dirtyTop, dirtyRight - dirtyLeft,
                                           dirtyBottom - dirtyTop);
    }
    if (any) {
        setColour(colour);
        cairo_fill(cr);
    }
}

// Calls path with inset 0 for the fill and with half the device pen for the outline, so the stroke
// lies inside the shape's edge. A path that returns false, because the shape is too small for the
// inset, skips that part.
template <typename Path>
void CairoCanvas::fillAndOutline(Path&& path, const Rgb* fill, const Rgb* outline, double penWidth) {
    if (fill != nullptr && path(0.0)) {
        setColour(*fill);
        cairo_fill(cr);
    }
    if (outline != nullptr) {
        const double pen = devicePen(penWidth);
        if (path(pen * 0.5)) {
            setColour(*outline);
            setPen(pen);
            cairo_stroke(cr);
        }
    }
}

void CairoCanvas::roundRect(const Rect& rect, int cornerW, int cornerH, const Rgb* fill, const Rgb* outline,
                            double penWidth) {
    if (rect.empty() || !visible(rect, 2)) {
        return;
    }
    const DeviceRect d = snap(rect);
    auto path = [&](double inset) {
        const double l = d.left + inset, t = d.top + inset, r = d.right - inset, b = d.bottom - inset;
        if (r <= l || b <= t) {
            return false;
        }
        // The corner is a quarter of a cornerW × cornerH ellipse, as far as the box allows.
        const double rx = std::min(std::max(cornerW * scaleX * 0.5 - inset, 0.0), (r - l) * 0.5);
        const double ry = std::min(std::max(cornerH * scaleY * 0.5 - inset, 0.0), (b - t) * 0.5);
        cairo_new_path(cr);
        // A radius under half a pixel would not show as a curve, so a plain rectangle is drawn.
        if (rx < 0.5 || ry < 0.5) {
            cairo_rectangle(cr, l, t, r - l, b - t);
            return true;
        }
        // Each corner is a quarter of the unit circle scaled to rx by ry. They are added
        // top-right, bottom-right, bottom-left, then top-left, and cairo_arc joins each to the
        // last with a straight side.
        auto corner = [&](double cx, double cy, double from) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, from, from + std::numbers::pi / 2);
            cairo_restore(cr);
        };
        corner(r - rx, t + ry, -std::numbers::pi / 2);
        corner(r - rx, b - ry, 0);
        corner(l + rx, b - ry, std::numbers::pi / 2);
        corner(l + rx, t + ry, std::numbers::pi);
        cairo_close_path(cr);
        return true;
    };
    fillAndOutline(path, fill, outline, penWidth);
}

void CairoCanvas::rectOutline(const Rect& rect, Rgb colour, double penWidth) {
    if (rect.empty() || !visible(rect, 2)) {
        return;
    }
    const DeviceRect d = snap(rect);
    const double pen = devicePen(penWidth);
    const double h = pen * 0.5;
    // When the box is no wider or taller than the pen, the stroke would overlap itself, so the
    // rectangle is filled instead.
    if (d.right - d.left <= pen || d.bottom - d.top <= pen) {
        fillRect(rect, colour);
        return;
    }
    // Inset by half the pen, so the stroke covers exactly pen pixels inside the snapped box.
    cairo_rectangle(cr, d.left + h, d.top + h, d.right - d.left - pen, d.bottom - d.top - pen);
    setColour(colour);
    cairo_set_line_width(cr, pen);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

void CairoCanvas::line(Point from, Point to, Rgb colour, double penWidth) {
    const Point points[2] = {from, to};
    polyline(points, 2, colour, penWidth);
}

void CairoCanvas::polyline(const Point* points, int count, Rgb colour, double penWidth) {
    if (count < 2) {
        return;
    }
    const Rect bounds = boundsOf(points, count);
    // The margin adds the pen's width and 2 logical units, so a stroke that reaches past its
    // points is not culled.
    if (!visible(bounds, static_cast<int>(penWidth) + 2)) {
        return;
    }
    const double pen = devicePen(penWidth);
    cairo_new_path(cr);
    cairo_move_to(cr, lineCoordX(points[0].x, pen), lineCoordY(points[0].y, pen));
    for (int i = 1; i < count; ++i) {
        cairo_line_to(cr, lineCoordX(points[i].x, pen), lineCoordY(points[i].y, pen));
    }
    setColour(colour);
    setPen(pen);
    cairo_stroke(cr);
}

void CairoCanvas::arc(const Rect& box, Point start, Point end, Rgb colour, double penWidth) {
    if (box.empty() || !visible(box, static_cast<int>(penWidth) + 2)) {
        return;
    }
    // The ellipse runs through the centres of the box's edge pixels, like a GDI outline.
    const double cx = (box.left + box.right) * 0.5 * scaleX;
    const double cy = (box.top + box.bottom) * 0.5 * scaleY;
    // The box's width less one pixel, kept to at least half a device pixel so the scale below is
    // never zero.
    const double rx = std::max((box.width() - 1) * 0.5 * scaleX, 0.5);
    const double ry = std::max((box.height() - 1) * 0.5 * scaleY, 0.5);
    // Angles are taken after dividing by the radii, so start and end need not lie on the ellipse:
    // only their direction from the centre counts.
    const double a0 = std::atan2((start.y * scaleY - cy) / ry, (start.x * scaleX - cx) / rx);
    double a1 = std::atan2((end.y * scaleY - cy) / ry, (end.x * scaleX - cx) / rx);
    // Counter-clockwise on the screen is decreasing angle with y pointing down.
    if (a1 >= a0) {
        a1 -= 2 * std::numbers::pi;
    }
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
    setColour(colour);
    setPen(devicePen(penWidth));
    cairo_stroke(cr);
}

void CairoCanvas::ellipse(const Rect& box, const Rgb* fill, const Rgb* outline, double penWidth) {
    if (box.empty() || !visible(box, static_cast<int>(penWidth) + 2)) {
        return;
    }
    const DeviceRect d = snap(box);
    auto path = [&](double inset) {
        // The ellipse is inscribed in the snapped box. The outline's inset shrinks both radii by
        // half a pen, and a shape that becomes too small to draw skips that part.
        const double rx = (d.right - d.left) * 0.5 - inset, ry = (d.bottom - d.top) * 0.5 - inset;
        if (rx <= 0 || ry <= 0) {
            return false;
        }
        cairo_new_path(cr);
        cairo_save(cr);
        cairo_translate(cr, (d.left + d.right) * 0.5, (d.top + d.bottom) * 0.5);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr);
        return true;
    };
    fillAndOutline(path, fill, outline, penWidth);
}

void CairoCanvas::polygon(const Point* points, int count, const Rgb* fill, const Rgb* outline,
                          double penWidth) {
    if (count < 3) {
        return;
    }
    const Rect bounds = boundsOf(points, count);
    if (!visible(bounds, static_cast<int>(penWidth) + 2)) {
        return;
    }
    // The outline runs on the shape's edge, so a filled and an outlined shape have one size.
    auto path = [&](double) {
        cairo_new_path(cr);
        cairo_move_to(cr, points[0].x * scaleX, points[0].y * scaleY);
        for (int i = 1; i < count; ++i) {
            cairo_line_to(cr, points[i].x * scaleX, points[i].y * scaleY);
        }
        cairo_close_path(cr);
        return true;
    };
    fillAndOutline(path, fill, outline, penWidth);
}

// Searches the cache in a straight line; an entry lives as long as the canvas. The font matrix is
// em height times scale, so glyphs come out in device pixels.
cairo_scaled_font_t* CairoCanvas::scaledFont(cairo_font_face_t* face, Font font) {
    for (auto& entry : fonts) {
        if (entry.first.first == face && entry.first.second == font) {
            return entry.second;
        }
    }
    const double em = fontEmHeight(font);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, em * scaleX, em * scaleY);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &identity, options);
    fonts.push_back({{face, font}, scaled});
    return scaled;
}

// Returns the total advance in device pixels. Glyph x positions start at 0 on a baseline at y 0,
// and text shifts them into place later.
double CairoCanvas::layout(std::string_view utf8, Font font, std::vector<GlyphRun>& runs) {
    runs.clear();
    cairo_font_face_t* primary = fontFace(font);
    double x = 0.0;
    std::string piece;
    cairo_font_face_t* pieceFace = nullptr;
    // Turns the gathered piece into glyphs with its face. When conversion fails, the piece is
    // dropped and x does not advance.
    auto flush = [&] {
        if (piece.empty()) {
            return;
        }
        cairo_scaled_font_t* scaled = scaledFont(pieceFace, font);
        cairo_glyph_t* glyphs = nullptr;
        int glyphCount = 0;
        if (cairo_scaled_font_text_to_glyphs(scaled, x, 0.0, piece.data(), static_cast<int>(piece.size()),
                                             &glyphs, &glyphCount, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS) {
            GlyphRun run;
            run.font = scaled;
            run.glyphs.assign(glyphs, glyphs + glyphCount);
            cairo_text_extents_t extents;
            cairo_scaled_font_glyph_extents(scaled, glyphs, glyphCount, &extents);
            x += extents.x_advance;
            runs.push_back(std::move(run));
        }
        cairo_glyph_free(glyphs);
        piece.clear();
    };
    for (uint32_t cp : codePoints(utf8)) {
        cairo_font_face_t* face = primary;
        // The primary face is used unless it lacks the glyph and a fallback exists. Consecutive
        // code points with the same face share a run, so "A", a glyph only a fallback has, and "B"
        // make three runs.
        if (!fontHasGlyph(font, cp)) {
            if (cairo_font_face_t* other = fallbackFace(font, cp)) {
                face = other;
            }
        }
        if (face != pieceFace) {
            flush();
            pieceFace = face;
        }
        appendUtf8(piece, cp);
    }
    flush();
    return x;
}

double CairoCanvas::textWidth(std::string_view utf8, Font font) {
    std::vector<GlyphRun> runs;
    // Divided by scaleX to give logical units again.
    return layout(utf8, font, runs) / scaleX;
}

void CairoCanvas::text(const Rect& rect, std::string_view utf8, Font font, Rgb colour, TextPlace place) {
    if (rect.empty() || utf8.empty() || !visible(rect)) {
        return;
    }
    const DeviceRect d = snap(rect);
    std::vector<GlyphRun> runs;
    double width = layout(utf8, font, runs);
    if (runs.empty()) {
        return;
    }

    const bool ellipsis = place == TextPlace::LeftTopEllipsis || place == TextPlace::LeftEllipsis ||
                          place == TextPlace::RightEllipsis;
    const double room = d.right - d.left;
    if (ellipsis && width > room) {
        std::vector<GlyphRun> dots;
        const double dotsWidth = layout("\xE2\x80\xA6", font, dots);
        // Glyph positions are their pen positions, so cutting at a glyph keeps everything before it.
        double cut = 0.0;
        bool done = false;
        // Walks the glyphs backwards from the last, dropping each, until one whose pen position
        // plus the ellipsis width fits. With room 100 and an ellipsis 10 wide, glyphs at 95 and
        // then 88 are dropped, and the cut is 88 because 88 + 10 ≤ 100. Runs left with no glyphs
        // are erased.
        for (size_t r = runs.size(); r-- > 0 && !done;) {
            auto& glyphs = runs[r].glyphs;
            while (!glyphs.empty()) {
                const double start = glyphs.back().x;
                glyphs.pop_back();
                if (start + dotsWidth <= room) {
                    cut = start;
                    done = true;
                    break;
                }
            }
            if (glyphs.empty() && !done) {
                runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(r));
            }
        }
        // The ellipsis glyphs are moved to the cut and drawn as one more run.
        if (!dots.empty()) {
            for (auto& g : dots.front().glyphs) {
                g.x += cut;
            }
            runs.push_back(std::move(dots.front()));
        }
        // The width becomes the cut text's width, so right and centre placement use it.
        width = cut + dotsWidth;
    }

    cairo_font_extents_t extents;
    // Line metrics come from the primary face, even for runs drawn with a fallback face.
    cairo_scaled_font_extents(scaledFont(fontFace(font), font), &extents);
    const double lineHeight = extents.ascent + extents.descent;
    double baseline = 0.0;
    switch (place) {
    case TextPlace::LeftBottom:
        // LeftBottom puts the descent above the box's bottom, and LeftTopEllipsis puts the ascent
        // below its top. Every other placement centres the line height vertically.
        baseline = d.bottom - extents.descent;
        break;
    case TextPlace::LeftTopEllipsis:
        baseline = d.top + extents.ascent;
        break;
    default:
        baseline = d.top + (d.bottom - d.top - lineHeight) * 0.5 + extents.ascent;
        break;
    }
    double x = d.left;
    if (place == TextPlace::Centre) {
        x = d.left + (room - width) * 0.5;
    } else if (place == TextPlace::Right || place == TextPlace::RightEllipsis) {
        x = d.right - width;
    }
    // Rounding keeps the glyph origins on whole pixels.
    x = std::round(x);
    baseline = std::round(baseline);

    cairo_save(cr);
    // Clipped to the snapped box, so text that does not fit is cut at the box's edge. The save and
    // restore around it drop the clip again.
    cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
    cairo_clip(cr);
    setColour(colour);
    for (GlyphRun& run : runs) {
        for (auto& g : run.glyphs) {
            // Offsets are added in place, because the runs are local to this call.
            g.x += x;
            g.y += baseline;
        }
        cairo_set_scaled_font(cr, run.font);
        cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
    }
    cairo_restore(cr);
}

} // namespace tovik::editor
