#pragma once
// The main panel: painting in logical units (960 × baseHeight) and the snapshot of the
// controller's values it reads.

#include "editor/EditorState.h"
#include "editor/Canvas.h"

namespace tovik {
class Controller;
}

namespace tovik::editor {

// Paints the whole panel in drawing order, the scene at state.animationFrame (the timer advances
// it). controller may be null (the panel still paints, with empty slots).
void paintPanel(Canvas& canvas, EditorState& state, Controller* controller);

// Copies the controller's values into state.snapshot (nothing without a controller).
void refreshSnapshot(EditorState& state, Controller* controller);

// True when anything the panel shows differs from the last call; NaN always differs.
bool snapshotChanged(EditorState& state, const Controller* controller);

// The character whose scene the RANDOM button shows.
int sceneCharacterOf(const Controller* controller);

} // namespace tovik::editor
