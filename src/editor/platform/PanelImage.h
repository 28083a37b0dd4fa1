#pragma once
// Paints the panel or a scene into an image and writes it as PNG, without any window system.

namespace tovik {
class Controller;
}

namespace tovik::editor {

// The whole panel at a scale, with details shown or hidden, at animation frame `frame`.
// character 0..4 shows that character: the given controller is switched to a new random sound
// of it, or a temporary controller is made when there is none. character −1 paints the given
// controller as it is, or the panel without a controller when it is null.
bool renderPanelPng(const char* path, double scale, bool details, int character, int frame,
                    Controller* controller);

// What else the picture shows: overlays open and an element under the pointer.
struct PanelImageExtras {
    bool presetListOpen = false; // lists the controller's presets
    bool aboutOpen = false;
    bool browserOpen = false; // after a few more random sounds, one of them starred
    int hoverTarget = 0;
};

bool renderPanelPng(const char* path, double scale, bool details, int character, int frame,
                    Controller* controller, const PanelImageExtras& extras);

// One character's scene alone on the panel's grid, at a scale.
bool renderScenePng(const char* path, double scale, int character, int frame);

} // namespace tovik::editor
