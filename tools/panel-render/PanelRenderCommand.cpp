#include "PanelRenderCommand.h"

#include "controller/Controller.h"
#include "editor/platform/PanelImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: dicewright-editor --render-panel FILE.png --scale S [--details 0|1] [--character N] "
                 "[--frame F] [--scene] [--popup 0|1] [--about 0|1] [--browser 0|1] [--hover TARGET] "
                 "[--morph 0..1]\n");
    return 2;
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

} // namespace

int panelRenderCommand(int argc, char** argv) {
    const char* path = nullptr;
    double scale = 1.0, details = 1.0, character = -1.0, frame = 0.0, popup = 0.0, about = 0.0, browser = 0.0,
           hover = 0.0, morph = -1.0;
    bool scene = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        double* target = arg == "--scale"       ? &scale
                         : arg == "--details"   ? &details
                         : arg == "--character" ? &character
                         : arg == "--frame"     ? &frame
                         : arg == "--popup"     ? &popup
                         : arg == "--about"     ? &about
                         : arg == "--browser"   ? &browser
                         : arg == "--hover"     ? &hover
                         : arg == "--morph"     ? &morph
                                                : nullptr;
        if (target != nullptr) {
            if (i + 1 >= argc || !number(argv[++i], *target)) {
                return usage();
            }
        } else if (arg == "--scene") {
            scene = true;
        } else if (path == nullptr && arg.rfind("--", 0) != 0) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (path == nullptr || character < -1 || character > 4 || frame < 0 || frame > 2147483647.0 ||
        morph > 1.0) {
        return usage();
    }
    // A character is shown through a controller of our own; without one the panel is painted empty.
    tovik::Controller* controller = nullptr;
    if (!scene && character >= 0) {
        controller = new tovik::Controller();
        if (controller->initialize(nullptr) != Steinberg::kResultOk) {
            controller->release();
            std::fprintf(stderr, "could not start a controller\n");
            return 1;
        }
    }
    const bool ok =
        scene
            ? tovik::editor::renderScenePng(path, scale, static_cast<int>(character), static_cast<int>(frame))
            : tovik::editor::renderPanelPng(
                  path, scale, details != 0.0, static_cast<int>(character), static_cast<int>(frame),
                  controller, {popup != 0.0, about != 0.0, browser != 0.0, static_cast<int>(hover), morph});
    if (controller != nullptr) {
        controller->terminate();
        controller->release();
    }
    if (!ok) {
        std::fprintf(stderr, "could not write %s\n", path);
        return 1;
    }
    return 0;
}
