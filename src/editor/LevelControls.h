#pragma once
// The LEVEL switch beside SYNC at the right of the signal-path row. As with SYNC, the click
// handling is one function: the input code asks levelToggleHit and calls toggleLevel.

#include "editor/PanelLayout.h"
#include "editor/SyncControls.h"
#include "editor/platform/Canvas.h"

namespace tovik {
class Controller;
}

namespace tovik::editor {

// Left of the SYNC switch, the same size (the panel layout keeps them together).
inline constexpr Rect kLevelToggleRect = kDetailsLayout.level;

bool levelToggleHit(int x, int y);
bool levelOn(const Controller* controller);
// Flips Level through the host (one begin/perform/end edit) and marks the project changed.
void toggleLevel(Controller& controller);

} // namespace tovik::editor
