#include "editor/platform/XConnect.h"

#include <cairo.h>

#include <chrono>
#include <thread>

namespace tovik::editor {

Display* openDisplay() {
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

} // namespace tovik::editor
