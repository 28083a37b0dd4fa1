#pragma once
// The LEVEL switch beside SYNC at the right of the signal-path row. As with SYNC, the click
// handling is one function: the input code asks levelToggleHit and calls toggleLevel.

#include "editor/Canvas.h"
#include "editor/PanelLayout.h"
#include "editor/SyncControls.h"

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

// Left of the SYNC switch, the same size (the panel layout keeps them together).
inline constexpr Rect kLevelToggleRect = kDetailsLayout.level;

bool levelToggleHit(int x, int y);
bool levelOn(const SoundSession* session);
// Flips Level through the host (one begin/perform/end edit) and marks the project changed.
void toggleLevel(SoundSession& session);

} // namespace tovik::editor
