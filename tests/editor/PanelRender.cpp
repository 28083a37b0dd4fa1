/*
 * PanelImage sets the editor state's device size from its scale, then paints the panel once into
 * an RGB24 Cairo image surface in its constructor and owns that surface until it is destroyed.
 * Every reader takes logical coordinates, converts them to device pixels with the stored scale,
 * and reads through device, which checks bounds. makeController and releaseController create and
 * dispose of a controller in a fixed order.
 */
#include "PanelRender.h"

#include "controller/Controller.h"
#include "editor/Panel.h"
#include "editor/platform/CairoCanvas.h"

#include <cmath>

namespace tovik::test {

using editor::Rect;
using editor::Rgb;

PanelImage::PanelImage(editor::EditorState& state, Controller* controller) : scale(state.scale) {
    // The device size is the logical size times scale, rounded to whole pixels.
    state.width = static_cast<int32_t>(std::lround(editor::kLogicalWidth * scale));
    state.height = static_cast<int32_t>(std::lround(state.baseHeight() * scale));
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, state.width, state.height);
    cairo_t* cr = cairo_create(surface);
    {
        // The canvas scale comes from the rounded surface size rather than from scale, so the
        // painting exactly fills the surface even when rounding shifts the ratio slightly.
        editor::CairoCanvas canvas(cr, static_cast<double>(state.width) / editor::kLogicalWidth,
                                   static_cast<double>(state.height) / state.baseHeight());
        editor::paintPanel(canvas, state, controller);
    }
    // The canvas's block closes first, so the canvas never outlives the context it draws on.
    cairo_destroy(cr);
    // Flushing writes any pending drawing into the surface memory before device reads it directly.
    cairo_surface_flush(surface);
}

PanelImage::~PanelImage() {
    cairo_surface_destroy(surface);
}

Rgb PanelImage::device(int x, int y) const {
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= w || y >= h) {
        // Outside the surface the read gives a default Rgb.
        return {};
    }
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t pixel = 0;
    // An RGB24 pixel is a native-endian 32-bit word with red in bits 16–23, green in 8–15 and blue
    // in 0–7; memcpy reads it without assuming alignment.
    __builtin_memcpy(&pixel, row + 4 * x, 4);
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)};
}

Rgb PanelImage::at(int x, int y) const {
    // Sampling the cell's centre, cell x = 2 at scale 1.5 gives floor(2.5 × 1.5) = 3.
    return device(static_cast<int>(std::floor((x + 0.5) * scale)),
                  static_cast<int>(std::floor((y + 0.5) * scale)));
}

int PanelImage::countOther(const Rect& rect, Rgb colour) const {
    int count = 0;
    // The rectangle's edges are rounded to device pixels; right and bottom are exclusive.
    for (int y = static_cast<int>(std::lround(rect.top * scale)); y < std::lround(rect.bottom * scale); ++y) {
        for (int x = static_cast<int>(std::lround(rect.left * scale)); x < std::lround(rect.right * scale);
             ++x) {
            count += device(x, y) == colour ? 0 : 1;
        }
    }
    return count;
}

int PanelImage::leftmostOther(const Rect& rect, Rgb colour) const {
    for (int x = rect.left; x < rect.right; ++x) {
        // Each logical column is tested as a one-unit-wide rectangle, so a column counts if any of
        // its device pixels differs.
        if (countOther({x, rect.top, x + 1, rect.bottom}, colour) > 0) {
            return x;
        }
    }
    return rect.right;
}

double PanelImage::inkMiddle(const Rect& rect, Rgb colour) const {
    const int left = static_cast<int>(std::lround(rect.left * scale));
    const int right = static_cast<int>(std::lround(rect.right * scale));
    int first = -1, last = -1;
    for (int y = static_cast<int>(std::lround(rect.top * scale)); y < std::lround(rect.bottom * scale); ++y) {
        for (int x = left; x < right; ++x) {
            if (!(device(x, y) == colour)) {
                // Only the first and last rows that hold ink matter, so each row's scan stops at
                // its first differing pixel.
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    // This is the midpoint of the inked device rows, converted back to logical units: rows 6 to 9
    // at scale 2 give (6 + 9 + 1) × 0.5 / 2 = 4.
    return first < 0 ? std::nan("") : (first + last + 1) * 0.5 / scale;
}

Controller* makeController() {
    auto* controller = new Controller();
    // The controller is initialized with a null argument because there is no host.
    controller->initialize(nullptr);
    return controller;
}

void releaseController(Controller* controller) {
    // Terminate comes before release, which undoes the two steps of makeController in reverse.
    controller->terminate();
    controller->release();
}

} // namespace tovik::test
