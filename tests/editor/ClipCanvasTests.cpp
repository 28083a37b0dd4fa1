// The timer's partial repaint passes on only drawing that can reach the repainted area; anything
// touching it, pen and antialiasing included, must still be drawn.

#include "editor/platform/ClipCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tovik::editor;

namespace {

// A canvas that only logs the name of each call it receives, so a case can tell whether the
// clipping wrapper forwarded anything at all.
struct Recorder final : Canvas {
    void fillRect(const Rect&, Rgb) override { ops.push_back("fillRect"); }
    void fillRects(const Rect*, int, Rgb) override { ops.push_back("fillRects"); }
    void roundRect(const Rect&, int, int, const Rgb*, const Rgb*, double) override {
        ops.push_back("roundRect");
    }
    void rectOutline(const Rect&, Rgb, double) override { ops.push_back("rectOutline"); }
    void line(Point, Point, Rgb, double) override { ops.push_back("line"); }
    void polyline(const Point*, int, Rgb, double) override { ops.push_back("polyline"); }
    void arc(const Rect&, Point, Point, Rgb, double) override { ops.push_back("arc"); }
    void ellipse(const Rect&, const Rgb*, const Rgb*, double) override { ops.push_back("ellipse"); }
    void polygon(const Point*, int, const Rgb*, const Rgb*, double) override { ops.push_back("polygon"); }
    void text(const Rect&, std::string_view, Font, Rgb, TextPlace) override { ops.push_back("text"); }
    std::vector<std::string> ops;
};

TEST(ClipCanvas, DrawsWhatReachesTheAreaAndSkipsTheRest) {
    // The repainted area spans 100 to 200 on both axes; every case below is judged against these
    // edges.
    const Rect area{100, 100, 200, 200};
    struct Case {
        const char* what;
        void (*draw)(Canvas&);
        bool drawn;
    } cases[] = {
        {"inside",
         [](Canvas& k) {
             k.fillRect({120, 120, 130, 130}, {});
         },
         true},
        {"straddling",
         [](Canvas& k) {
             // The text box ends at x 105, five units past the area's left edge, so even this
             // small overlap must be forwarded.
             k.text({0, 150, 105, 170}, "x", Font::Small, {}, TextPlace::Left);
         },
         true},
        {"far left",
         [](Canvas& k) {
             // This box ends at x 90, ten units short of the area's left edge, so nothing of it
             // can reach the area.
             k.text({0, 150, 90, 170}, "x", Font::Small, {}, TextPlace::Left);
         },
         false},
        {"below",
         [](Canvas& k) {
             // The box starts at y 210, past the area's bottom at 200.
             k.fillRect({100, 210, 200, 220}, {});
         },
         false},
        {"touching by its pen",
         [](Canvas& k) {
             // The box only meets the area's bottom edge at y 200, so the case expects the pen
             // width of 3.0 to be counted when judging reach.
             k.rectOutline({100, 200, 200, 204}, {}, 3.0);
         },
         true},
        {"a line crossing",
         [](Canvas& k) {
             // The diagonal passes through (150, 150) although both ends lie outside the area.
             k.line({0, 0}, {300, 300}, {}, 1.0);
         },
         true},
        {"a line beside",
         [](Canvas& k) {
             k.line({0, 0}, {50, 50}, {}, 1.0);
         },
         false},
        {"a polyline's far point",
         [](Canvas& k) {
             // Only the third point is inside, so the wrapper must look at every point, not just
             // the first segment.
             const Point p[] = {{0, 0}, {10, 0}, {150, 150}};
             k.polyline(p, 3, {}, 1.0);
         },
         true},
        {"a polygon reaching in",
         [](Canvas& k) {
             const Point p[] = {{0, 0}, {120, 130}, {0, 130}};
             const Rgb f{};
             k.polygon(p, 3, &f, nullptr, 1.0);
         },
         true},
        {"a polygon beside",
         [](Canvas& k) {
             // The largest x here is 90, so the triangle stays left of the area even with both
             // fill and outline given.
             const Point p[] = {{0, 0}, {90, 130}, {0, 130}};
             const Rgb f{};
             k.polygon(p, 3, &f, &f, 1.0);
         },
         false},
        {"an ellipse around",
         [](Canvas& k) {
             const Rgb f{};
             // The ellipse's box, 50 to 250, wholly encloses the area, so lying around the area
             // also counts as reaching it.
             k.ellipse({50, 50, 250, 250}, &f, nullptr, 1.0);
         },
         true},
    };
    // Each case gets a fresh recorder and wrapper, so one case's calls never count for the next; a
    // case counts as drawn when any call reached the recorder.
    for (const auto& tc : cases) {
        Recorder recorder;
        ClipCanvas clipped(recorder, area);
        tc.draw(clipped);
        EXPECT_EQ(!recorder.ops.empty(), tc.drawn) << tc.what;
    }
}

} // namespace
