#include "editor/platform/XConnect.h"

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

} // namespace tovik::editor
