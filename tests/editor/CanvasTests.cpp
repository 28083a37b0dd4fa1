// The cairo canvas on its own: text placement, the end ellipsis, glyphs Inter lacks, fills
// snapped to whole device pixels, and fills written straight into an image's pixels.
#include "PanelRender.h"

#include "controller/Controller.h"
#include "editor/Panel.h"
#include "editor/PanelText.h"
#include "editor/Scenes.h"
#include "editor/platform/CairoCanvas.h"
#include "editor/platform/ClipCanvas.h"
#include "editor/platform/Fonts.h"
#include "model/Parameters.h"

#include <cmath>
#include <cstring>
#include <optional>

#include <cairo.h>
#include <gtest/gtest.h>
#include <string>

namespace tovik::editor {
namespace {

// White ink on a surface whose pixels cairo starts at zero, so any pixel drawn on counts as inked.
constexpr Rgb kInk{255, 255, 255};

// Owns one RGB24 image surface and a context on it, released together when the test ends; the size
// is in device pixels.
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
        // Flushed so drawing still pending in cairo is in the pixel data read below.
        cairo_surface_flush(surface);
        int count = 0;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // The loops clamp the asked rectangle to the surface, so callers may pass bounds beyond
        // its edges.
        for (int y = std::max(y0, 0); y < std::min(y1, cairo_image_surface_get_height(surface)); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, cairo_image_surface_get_width(surface)); ++x) {
                uint32_t pixel = 0;
                // RGB24 keeps four bytes per pixel with the top byte unused, so the mask leaves
                // only the colour.
                __builtin_memcpy(&pixel, data + y * stride + 4 * x, 4);
                count += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        return count;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Each placement, at scales 1 and 2, must keep 120 W's inside the logical box {20, 10, 220, 40}
// and still ink its last 20 logical pixels.
TEST(CairoCanvas, LongTextIsCutWithAnEllipsisOnlyWhereAsked) {
    const std::string longText(120, 'W');
    for (const double scale : {1.0, 2.0}) {
        for (const TextPlace place : {TextPlace::LeftTopEllipsis, TextPlace::LeftEllipsis,
                                      TextPlace::RightEllipsis, TextPlace::Left}) {
            Surface s(static_cast<int>(400 * scale), static_cast<int>(60 * scale));
            {
                // The canvas is ended with its scope before the pixels are read.
                CairoCanvas canvas(s.cr, scale, scale);
                canvas.text({20, 10, 220, 40}, longText, Font::Large, kInk, place);
            }
            // Turns a logical coordinate into device pixels at this scale, so at scale 2 the box's
            // right edge 220 becomes 440.
            const auto d = [scale](int v) { return static_cast<int>(v * scale); };
            // Nothing outside the rectangle, and it is used up to near its right end.
            EXPECT_EQ(s.inked(0, 0, d(20), d(60)) + s.inked(d(220), 0, d(400), d(60)), 0) << scale;
            EXPECT_GT(s.inked(d(200), d(10), d(220), d(40)), 0) << scale;
        }
        Surface small(4, 4);
        CairoCanvas measure(small.cr, scale, scale);
        // The text measures wider than 220, so starting at 20 it runs past the box's right edge,
        // and each placement above had to cut it.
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
    // Right and RightEllipsis can differ in the last 20 pixels only if the dots replaced the W
    // strokes there.
    EXPECT_NE(cut.inked(200, 10, 220, 40), plain.inked(200, 10, 220, 40));

    Surface leftCut(400, 60);
    Surface leftPlain(400, 60);
    {
        CairoCanvas a(leftCut.cr, 1.0, 1.0);
        a.text({20, 10, 220, 40}, longText, Font::Large, kInk, TextPlace::LeftEllipsis);
        CairoCanvas b(leftPlain.cr, 1.0, 1.0);
        b.text({20, 10, 220, 40}, longText, Font::Large, kInk, TextPlace::Left);
    }
    // The same check for left-aligned text, where the cut and the dots fall at the right end too.
    EXPECT_NE(leftCut.inked(200, 10, 220, 40), leftPlain.inked(200, 10, 220, 40))
        << "left-aligned with an ellipsis";
}

TEST(CairoCanvas, ArrowsInterLacksStillDraw) {
    // Each of these glyphs must leave more than a dozen inked pixels in a 40-pixel square.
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
        // Logical {3, 3, 11, 11} spans device 4.5 to 16.5; after snapping, every pixel on row 10
        // lies fully inside or fully outside.
        canvas.fillRect({3, 3, 11, 11}, kInk);
    }
    cairo_surface_flush(s.surface);
    const unsigned char* data = cairo_image_surface_get_data(s.surface);
    const int stride = cairo_image_surface_get_stride(s.surface);
    for (int x = 0; x < 30; ++x) {
        uint32_t pixel = 0;
        __builtin_memcpy(&pixel, data + 10 * stride + 4 * x, 4);
        // With white ink every channel is equal, so the low byte alone tells full, empty or partly
        // covered.
        const uint32_t value = pixel & 0xFF;
        EXPECT_TRUE(value == 0 || value == 255) << "x " << x << " value " << value;
    }
}

// Counts pixels whose colour differs between two surfaces; the stride of a is used for both, so
// the two must share size and format.
int differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int stride = cairo_image_surface_get_stride(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    int differing = 0;
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(a); ++x) {
            uint32_t va = 0, vb = 0;
            std::memcpy(&va, pa + y * stride + 4 * x, 4);
            std::memcpy(&vb, pb + y * stride + 4 * x, 4);
            differing += (va & 0xFFFFFF) != (vb & 0xFFFFFF) ? 1 : 0;
        }
    }
    return differing;
}

// Whole-pixel fills go straight into an image surface's pixels; through a pushed group (which the
// canvas leaves to cairo) the same panel must come out pixel for pixel the same, whole or
// repainted under the idle timer's clip.
TEST(CairoCanvas, DirectFillsDrawWhatCairoDraws) {
    Controller* controller = test::makeController();
    // Fractional scales such as 0.75 and 1.5 put logical edges between device pixels, where the
    // direct fill and cairo's own fill could round differently.
    for (const double scale : {0.75, 1.0, 1.5, 2.0}) {
        for (const bool clipped : {false, true}) {
            EditorState state;
            state.scale = scale;
            // Device size rounded from the logical size at this scale.
            state.width = static_cast<int32_t>(std::lround(kLogicalWidth * scale));
            state.height = static_cast<int32_t>(std::lround(state.baseHeight() * scale));
            refreshSnapshot(state, controller);
            // The same fixed frame on both surfaces, so animated parts draw the same.
            state.animationFrame = 7;
            Surface direct(state.width, state.height);
            Surface viaCairo(state.width, state.height);
            for (Surface* s : {&direct, &viaCairo}) {
                // Something under a clipped repaint that must stay where the clip ends.
                cairo_set_source_rgb(s->cr, 1, 0, 1);
                cairo_paint(s->cr);
                // Made before the clip, as the window's canvas lives from one repaint to the next.
                std::optional<CairoCanvas> canvas;
                // The direct canvas is made on the image surface's context; the other is made
                // after push_group, so its drawing lands in the group and reaches the image only
                // when the group is painted.
                if (s == &direct) canvas.emplace(s->cr, scale, scale);
                if (clipped) {
                    // The clip covers logical 100..610 by 120..200, widened by one device pixel;
                    // at scale 1.5 it is {149, 179, 916, 301}.
                    const Rect area{static_cast<int>(std::floor(100 * scale)) - 1,
                                    static_cast<int>(std::floor(120 * scale)) - 1,
                                    static_cast<int>(std::ceil(610 * scale)) + 1,
                                    static_cast<int>(std::ceil(200 * scale)) + 1};
                    cairo_rectangle(s->cr, area.left, area.top, area.width(), area.height());
                    cairo_clip(s->cr);
                }
                if (s == &viaCairo) {
                    cairo_push_group(s->cr);
                    canvas.emplace(s->cr, scale, scale);
                }
                paintPanel(*canvas, state, controller);
                // The canvas ends before the group is popped, so all its drawing is in the group
                // when it is painted.
                canvas.reset();
                if (s == &viaCairo) {
                    cairo_pop_group_to_source(s->cr);
                    // Painting the group stays within the clip, leaving the magenta outside it as
                    // on the direct surface.
                    cairo_paint(s->cr);
                }
                cairo_surface_flush(s->surface);
            }
            // Both surfaces have the same size and format, so one stride serves both.
            const int stride = cairo_image_surface_get_stride(direct.surface);
            const unsigned char* a = cairo_image_surface_get_data(direct.surface);
            const unsigned char* b = cairo_image_surface_get_data(viaCairo.surface);
            int differing = 0;
            for (int y = 0; y < state.height; ++y) {
                for (int x = 0; x < state.width; ++x) {
                    uint32_t pa = 0, pb = 0;
                    std::memcpy(&pa, a + y * stride + 4 * x, 4);
                    std::memcpy(&pb, b + y * stride + 4 * x, 4);
                    differing += (pa & 0xFFFFFF) != (pb & 0xFFFFFF) ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0) << "scale " << scale << (clipped ? ", clipped" : "");
        }
    }
    test::releaseController(controller);
}

// The idle timer repaints only around the scene's cells that changed since the last frame, on
// a canvas that lives from one repaint to the next as the window's does; after every frame the
// picture must be the one a whole repaint gives, for every character and scale.
TEST(CairoCanvas, SceneRepaintsOfWhatMovedLookLikeWholeRepaints) {
    Controller* controller = test::makeController();
    for (int character = 0; character < 5; ++character) {
        // character / 4.0 gives 0, 0.25, 0.5, 0.75 and 1, one normalised value for each of the
        // five characters.
        controller->setParamNormalized(kParamCharacter, character / 4.0);
        for (const double scale : {0.75, 1.0, 1.5, 2.0}) {
            EditorState state;
            state.scale = scale;
            state.width = static_cast<int32_t>(std::lround(kLogicalWidth * scale));
            state.height = static_cast<int32_t>(std::lround(state.baseHeight() * scale));
            refreshSnapshot(state, controller);
            state.animationFrame = 40;
            Surface screen(state.width, state.height);
            // Lives across every frame of this scale, like the window's canvas; the whole paint at
            // frame 40 is the starting picture.
            CairoCanvas screenCanvas(screen.cr, scale, scale);
            paintPanel(screenCanvas, state, controller);
            auto batch = std::make_unique<CellBatch>();
            SceneCells shown, next;
            // shown holds the cells as painted at frame 40, the frame of that first whole paint.
            collectSceneCells(shown, *batch, sceneCharacterOf(controller), 40);
            int repaints = 0;
            for (int frame = 41; frame <= 52; ++frame) {
                state.animationFrame = frame;
                collectSceneCells(next, *batch, sceneCharacterOf(controller), static_cast<uint32_t>(frame));
                // Device rectangle around the cells that differ between the two frames, empty when
                // none moved; the swap makes this frame's cells the base for the next.
                const Rect area = sceneRepaintArea(shown, next, scale);
                std::swap(shown, next);
                if (!area.empty()) {
                    // Counted so the check below can require each scene to move at least once in
                    // the twelve frames.
                    ++repaints;
                    cairo_save(screen.cr);
                    cairo_rectangle(screen.cr, area.left, area.top, area.width(), area.height());
                    cairo_clip(screen.cr);
                    // Widened to whole logical pixels, floor on left and top and ceil on right and
                    // bottom, so every device pixel of the area lies inside; at scale 1.5 a device
                    // left of 31 gives logical 20.
                    const Rect logical{static_cast<int>(std::floor(area.left / scale)),
                                       static_cast<int>(std::floor(area.top / scale)),
                                       static_cast<int>(std::ceil(area.right / scale)),
                                       static_cast<int>(std::ceil(area.bottom / scale))};
                    // ClipCanvas limits the panel's drawing to the logical rectangle, while the
                    // cairo clip keeps device pixels outside the area as they were.
                    ClipCanvas clipped(screenCanvas, logical);
                    paintPanel(clipped, state, controller);
                    // Removes the clip so the next frame's repaint starts unclipped.
                    cairo_restore(screen.cr);
                }
                // A fresh whole repaint of the same frame is the reference picture.
                Surface whole(state.width, state.height);
                {
                    CairoCanvas canvas(whole.cr, scale, scale);
                    paintPanel(canvas, state, controller);
                }
                // The fatal assertion stops this test at the first frame that differs, naming its
                // character, scale and frame.
                ASSERT_EQ(differingPixels(screen.surface, whole.surface), 0)
                    << "character " << character << ", scale " << scale << ", frame " << frame;
            }
            // Every scene moves within a dozen frames.
            EXPECT_GT(repaints, 0) << "character " << character;
        }
    }
    test::releaseController(controller);
}

} // namespace
} // namespace tovik::editor
