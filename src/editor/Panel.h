#pragma once
// The main panel: painting in logical units (960 × baseHeight) and the snapshot of the
// session's values it reads.

#include "editor/Canvas.h"
#include "editor/EditorState.h"

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

// Paints the whole panel in drawing order, the scene at state.animationFrame (the timer advances
// it). session may be null (the panel still paints, with empty slots).
void paintPanel(Canvas& canvas, EditorState& state, const SoundSession* session);

// Brings the session up to date (SoundSession::update) and copies its values into
// state.snapshot; nothing without a session.
void refreshSnapshot(EditorState& state, SoundSession* session);
// The copy alone: reads the session and changes nothing in it.
void readSnapshot(EditorState& state, const SoundSession& session);

// True when anything the panel shows differs from the last call; NaN always differs.
bool snapshotChanged(EditorState& state, const SoundSession* session);

// The character whose scene the RANDOM button shows.
int sceneCharacterOf(const SoundSession* session);

} // namespace tovik::editor
