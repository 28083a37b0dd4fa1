/*
 * Helpers for the editor's X connections and for sending cairo images to them: a retrying
 * XOpenDisplay, the teardown of cairo's device for a connection, and a direct XPutImage path for
 * visuals whose pixel layout matches cairo's RGB24.
 */
#include "editor/platform/XConnect.h"

#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace tovik::editor {

Display* openDisplay() {
    // Five tries, sleeping 2, 4, 8, 16 and 32 ms after each failure, up to 62 ms in all before
    // null is returned.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(2 << attempt));
    }
    return nullptr;
}

void finishCairoDevice(cairo_device_t*& device) {
    if (device == nullptr) return;
    cairo_device_finish(device);
    cairo_device_destroy(device);
    device = nullptr;
}

bool takesRgb24(Display* display, const Visual* visual, int depth) {
    const uint32_t probe = 1;
    // Reads the first byte of the integer 1 to learn the host's byte order.
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    // Matches cairo's RGB24 pixel, a 32-bit word with red, green and blue in its low three bytes,
    // as the server expects it.
    return littleEndian && ImageByteOrder(display) == LSBFirst && depth == 24 && visual != nullptr &&
           visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}

bool putRgb24(Display* display, Drawable drawable, GC gc, cairo_surface_t* image, const Visual* visual, int x,
              int y, int width, int height) {
    // The XImage describes cairo's memory in place, so no pixels are copied; XInitImage fills in
    // the rest from these fields.
    XImage xi{};
    xi.width = cairo_image_surface_get_width(image);
    xi.height = cairo_image_surface_get_height(image);
    xi.format = ZPixmap;
    xi.data = reinterpret_cast<char*>(cairo_image_surface_get_data(image));
    xi.byte_order = LSBFirst;
    xi.bitmap_unit = 32;
    xi.bitmap_bit_order = LSBFirst;
    xi.bitmap_pad = 32;
    xi.depth = 24;
    xi.bytes_per_line = cairo_image_surface_get_stride(image);
    xi.bits_per_pixel = 32;
    xi.red_mask = visual->red_mask;
    xi.green_mask = visual->green_mask;
    xi.blue_mask = visual->blue_mask;
    if (xi.data == nullptr || XInitImage(&xi) == 0) return false;
    // Source and destination offsets are the same, so only the given area is sent.
    XPutImage(display, drawable, gc, &xi, x, y, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    return true;
}

} // namespace tovik::editor
