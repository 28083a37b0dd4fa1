// The editor's paint: the whole panel at scales 1 and 2, and the idle tick that repaints only
// the RANDOM button's area, all into image surfaces like the view's back buffer.
#include "controller/Controller.h"
#include "editor/Panel.h"
#include "editor/platform/CairoCanvas.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <cstdlib>

namespace {

using namespace tovik;
using namespace tovik::editor;

Controller* benchController() {
    static Controller* controller = [] {
        ::setenv("TOVIK_PRESET_DIR", "/tmp/tovik-bench-presets", 0);
        auto* c = new Controller();
        c->initialize(nullptr);
        c->newRandomSound(0);
        return c;
    }();
    return controller;
}

// The RANDOM button and its scene, in device pixels: the most the idle timer ever repaints.
Rect randomAreaDevice(double scale) {
    return {static_cast<int>(std::floor(22 * scale)), static_cast<int>(std::floor(82 * scale)),
            static_cast<int>(std::ceil(938 * scale)), static_cast<int>(std::ceil(292 * scale))};
}

void paint(benchmark::State& run, double scale, bool randomAreaOnly) {
    Controller* controller = benchController();
    EditorState state;
    state.scale = scale;
    state.width = static_cast<int32_t>(std::lround(kLogicalWidth * scale));
    state.height = static_cast<int32_t>(std::lround(state.baseHeight() * scale));
    refreshSnapshot(state, controller);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, state.width, state.height);
    const Rect area = randomAreaDevice(scale);
    for (auto _ : run) {
        cairo_t* cr = cairo_create(surface);
        if (randomAreaOnly) {
            cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
            cairo_clip(cr);
        }
        {
            CairoCanvas canvas(cr, scale, scale);
            paintPanel(canvas, state, controller);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_surface_destroy(surface);
}

void fullPaint1(benchmark::State& run) {
    paint(run, 1.0, false);
}
void fullPaint2(benchmark::State& run) {
    paint(run, 2.0, false);
}
void randomArea1(benchmark::State& run) {
    paint(run, 1.0, true);
}

BENCHMARK(fullPaint1)->Unit(benchmark::kMillisecond);
BENCHMARK(fullPaint2)->Unit(benchmark::kMillisecond);
BENCHMARK(randomArea1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
