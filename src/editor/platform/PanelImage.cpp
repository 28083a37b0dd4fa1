/*
 * Renders the editor panel, or one character's scene, off-screen into a cairo RGB24 image and
 * writes it out as a PNG file. renderPanelPng builds a fresh EditorState from its arguments and
 * may first drive the session into the state the extras ask for: more random sounds, a starred
 * history entry, a morph value or the preset list. It then refreshes the snapshot and paints
 * through a CairoCanvas that maps logical units to the image's pixels. renderScenePng paints one
 * scene alone with a margin around it. Both save through writeSurface.
 */
#include "editor/platform/PanelImage.h"

#include "editor/Drawing.h"
#include "editor/Panel.h"
#include "editor/Scenes.h"
#include "editor/platform/CairoCanvas.h"
#include "model/Catalogue.h"
#include "model/Chain.h"
#include "model/Generator.h"
#include "model/Parameters.h"
#include "session/SoundSession.h"

#include <cairo.h>
#include <cmath>
#include <memory>

namespace tovik::editor {

namespace {

// Flushing first makes sure all drawing has reached the image memory that cairo reads for the PNG;
// any cairo error, such as an unwritable path, gives false.
bool writeSurface(cairo_surface_t* surface, const char* path) {
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}

} // namespace

bool renderPanelPng(const char* path, double scale, bool details, int character, int frame,
                    SoundSession* session) {
    // Default extras mean no overlay, hover target 0 and a negative morph, so the session is only
    // changed by the character switch.
    return renderPanelPng(path, scale, details, character, frame, session, PanelImageExtras{});
}

bool renderPanelPng(const char* path, double scale, bool details, int character, int frame,
                    SoundSession* session, const PanelImageExtras& extras) {
    // isfinite is needed because NaN fails both comparisons and would otherwise pass as a valid
    // scale.
    if (path == nullptr || !std::isfinite(scale) || scale < 0.25 || scale > 4.0) {
        return false;
    }
    // Only 0..4 switch the session to a new sound; −1 or any other value, or a null session,
    // leaves it as it is.
    if (character >= 0 && character <= 4 && session != nullptr) session->newRandomSound(character);

    EditorState state;
    state.scale = scale;
    state.detailsShown = details;
    // Rounded to the nearest pixel: for example, 333 logical units at scale 1.5 give 499.5, which
    // lround makes 500.
    state.width = static_cast<int32_t>(std::lround(kLogicalWidth * scale));
    state.height = static_cast<int32_t>(std::lround(state.baseHeight() * scale));
    state.animationFrame = frame;
    state.aboutOpen = extras.aboutOpen;
    if (extras.browserOpen && session != nullptr) {
        // The extra sounds fill the history so that an entry at index 2 can be starred; if there
        // is none, nothing is starred.
        for (int i = 0; i < 5; ++i)
            session->rerollSound();
        if (const HistoryEntry* entry = session->historyEntryAt(2)) session->toggleFavourite(entry->id);
        state.browserOpen = true;
    }
    // The reroll happens before the edit so that MORPH is set on the new sound.
    if (extras.morph >= 0.0 && session != nullptr) {
        session->rerollSound();
        session->editParameter(kParamMorph, extras.morph);
    }
    state.hoverTarget = extras.hoverTarget;
    if (extras.presetListOpen && session != nullptr) {
        state.presetListOpen = true;
        // Factory presets are listed first, then user presets; the user flag comes from comparing
        // each library's address with the user list.
        const PresetLibrary* libraries[2] = {&session->factoryPresetList(), &session->userPresetList()};
        for (const PresetLibrary* library : libraries) {
            for (const Preset& preset : library->all()) {
                Chain chain{};
                // Each preset's chain is regenerated from its seed, chaos and character profile
                // only to build the summary text, written into a 192-byte buffer whose size is
                // passed along.
                generateChain(chain, preset.seed, preset.chaos, characterProfile(preset.character));
                char summary[192];
                chainSummary(chain, summary, sizeof summary);
                state.presetEntries.push_back(
                    {preset.name, summary, preset.character, library == &session->userPresetList()});
            }
        }
    }
    // Runs after every session change above, so the painted panel shows them.
    refreshSnapshot(state, session);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, state.width, state.height);
    cairo_t* cr = cairo_create(surface);
    {
        // Factors come from the rounded pixel size rather than scale, so the panel fills the image
        // exactly; x and y may differ slightly. The braces end the canvas before the context is
        // destroyed.
        CairoCanvas canvas(cr, static_cast<double>(state.width) / kLogicalWidth,
                           static_cast<double>(state.height) / state.baseHeight());
        paintPanel(canvas, state, session);
    }
    cairo_destroy(cr);
    // The surface is destroyed whether or not the write succeeded.
    const bool ok = writeSurface(surface, path);
    cairo_surface_destroy(surface);
    return ok;
}

bool renderScenePng(const char* path, double scale, int character, int frame) {
    if (path == nullptr || !std::isfinite(scale) || scale < 0.25 || scale > 8.0) {
        return false;
    }
    const Rect area = sceneArea();
    // An 8-unit margin on each side adds 16: a scene 100 units wide at scale 2 gives 232 pixels.
    const int w = static_cast<int>(std::lround((area.width() + 16) * scale));
    const int h = static_cast<int>(std::lround((area.height() + 16) * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    {
        CairoCanvas canvas(cr, scale, scale);
        canvas.fillRect({0, 0, area.width() + 16, area.height() + 16}, palette::Background);
        auto batch = std::make_unique<CellBatch>();
        // The scene's origin is offset by the 8-unit margin; the batch is freed at the end of the
        // block, before the context goes.
        drawScene(canvas, *batch, 8, 8, kSceneCols, kSceneRows, kSceneCell, character,
                  static_cast<uint32_t>(frame));
    }
    cairo_destroy(cr);
    const bool ok = writeSurface(surface, path);
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace tovik::editor
