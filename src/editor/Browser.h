#pragma once
// The evolve row (always on the panel) and the inspirations browser overlay.

#include "editor/EditorState.h"
#include "editor/platform/Canvas.h"

namespace tovik {
class Controller;
}

namespace tovik::editor {

void paintEvolveRow(Canvas& canvas, EditorState& state, Controller* controller);
// Draws the overlay when state.browserOpen.
void paintBrowser(Canvas& canvas, EditorState& state, Controller* controller);

} // namespace tovik::editor
