#pragma once
// Paints the panel or a scene into an image and writes it as PNG, without any window system.

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

// The whole panel at a scale, with details shown or hidden, at animation frame `frame`.
// character 0..4 shows that character: the session is switched to a new random sound of it.
// character −1 paints the session as it is. Without a session the panel is painted empty.
bool renderPanelPng(const char* path, double scale, bool details, int character, int frame,
                    SoundSession* session);

// What else the picture shows: overlays open and an element under the pointer.
struct PanelImageExtras {
    bool presetListOpen = false; // lists the session's presets
    bool aboutOpen = false;
    bool browserOpen = false; // after a few more random sounds, one of them starred
    int hoverTarget = 0;
    // At 0 or above: another random sound, so that the one before is the morph target, and
    // MORPH set there.
    double morph = -1.0;
};

bool renderPanelPng(const char* path, double scale, bool details, int character, int frame,
                    SoundSession* session, const PanelImageExtras& extras);

// One character's scene alone on the panel's grid, at a scale.
bool renderScenePng(const char* path, double scale, int character, int frame);

} // namespace tovik::editor
