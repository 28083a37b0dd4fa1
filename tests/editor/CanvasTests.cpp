// The cairo canvas on its own: text placement, the end ellipsis, glyphs Inter lacks, and fills
// snapped to whole device pixels.
#include "editor/PanelText.h"
#include "editor/platform/CairoCanvas.h"
#include "editor/platform/Fonts.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <string>

namespace tovik::editor {
namespace {

constexpr Rgb kInk{255, 255, 255};

struct Surface {
    explicit Surface(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {
        cr = cairo_create(surface);
    }
    ~Surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Device pixels that are not black inside {x0, y0, x1, y1}.
    int inked(int x0, int y0, int x1, int y1) {
        cairo_surface_flush(surface);
        int count = 0;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = std::max(y0, 0); y < std::min(y1, cairo_image_surface_get_height(surface)); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, cairo_image_surface_get_width(surface)); ++x) {
                uint32_t pixel = 0;
                __builtin_memcpy(&pixel, data + y * stride + 4 * x, 4);
                count += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        return count;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

TEST(CairoCanvas, LongTextIsCutWithAnEllipsisOnlyWhereAsked) {
    const std::string longText(120, 'W');
    for (const double scale : {1.0, 2.0}) {
        for (const TextPlace place : {TextPlace::LeftTopEllipsis, TextPlace::LeftEllipsis,
                                      TextPlace::RightEllipsis, TextPlace::Left}) {
            Surface s(static_cast<int>(400 * scale), static_cast<int>(60 * scale));
            {
                CairoCanvas canvas(s.cr, scale, scale);
                canvas.text({20, 10, 220, 40}, longText, Font::Large, kInk, place);
            }
            const auto d = [scale](int v) { return static_cast<int>(v * scale); };
            // Nothing outside the rectangle, and it is used up to near its right end.
            EXPECT_EQ(s.inked(0, 0, d(20), d(60)) + s.inked(d(220), 0, d(400), d(60)), 0) << scale;
            EXPECT_GT(s.inked(d(200), d(10), d(220), d(40)), 0) << scale;
        }
        Surface small(4, 4);
        CairoCanvas measure(small.cr, scale, scale);
        EXPECT_GT(measure.textWidth(longText, Font::Large), 220);
    }
    // The ellipsis itself: a cut text ends in three dots, which a "W" never draws.
    Surface cut(400, 60);
    Surface plain(400, 60);
    {
        CairoCanvas a(cut.cr, 1.0, 1.0);
        a.text({20, 10, 220, 40}, longText, Font::Large, kInk, TextPlace::RightEllipsis);
        CairoCanvas b(plain.cr, 1.0, 1.0);
        b.text({20, 10, 220, 40}, longText, Font::Large, kInk, TextPlace::Right);
    }
    EXPECT_NE(cut.inked(200, 10, 220, 40), plain.inked(200, 10, 220, 40));

    Surface leftCut(400, 60);
    Surface leftPlain(400, 60);
    {
        CairoCanvas a(leftCut.cr, 1.0, 1.0);
        a.text({20, 10, 220, 40}, longText, Font::Large, kInk, TextPlace::LeftEllipsis);
        CairoCanvas b(leftPlain.cr, 1.0, 1.0);
        b.text({20, 10, 220, 40}, longText, Font::Large, kInk, TextPlace::Left);
    }
    EXPECT_NE(leftCut.inked(200, 10, 220, 40), leftPlain.inked(200, 10, 220, 40))
        << "left-aligned with an ellipsis";
}

TEST(CairoCanvas, ArrowsInterLacksStillDraw) {
    for (const char* glyph : {kUndoGlyph, kRedoGlyph, kListOpenGlyph, kListClosedGlyph}) {
        Surface s(40, 40);
        {
            CairoCanvas canvas(s.cr, 1.0, 1.0);
            canvas.text({0, 0, 40, 40}, glyph, Font::Normal, kInk, TextPlace::Centre);
        }
        EXPECT_GT(s.inked(0, 0, 40, 40), 12) << glyph;
    }
}

TEST(CairoCanvas, FillsSnapToDevicePixels) {
    // 1.5 puts logical 3 at device 4.5: the edge is rounded to a whole pixel, never half-covered.
    Surface s(30, 30);
    {
        CairoCanvas canvas(s.cr, 1.5, 1.5);
        canvas.fillRect({3, 3, 11, 11}, kInk);
    }
    cairo_surface_flush(s.surface);
    const unsigned char* data = cairo_image_surface_get_data(s.surface);
    const int stride = cairo_image_surface_get_stride(s.surface);
    for (int x = 0; x < 30; ++x) {
        uint32_t pixel = 0;
        __builtin_memcpy(&pixel, data + 10 * stride + 4 * x, 4);
        const uint32_t value = pixel & 0xFF;
        EXPECT_TRUE(value == 0 || value == 255) << "x " << x << " value " << value;
    }
}

} // namespace
} // namespace tovik::editor
