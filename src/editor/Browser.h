#pragma once
// The evolve row (always on the panel) and the inspirations browser overlay: the remembered
// sounds as cards, newest first, a page at a time, with a favourites tab.

#include "editor/EditorState.h"
#include "editor/Canvas.h"

#include <vector>

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

class ViewHost;

void paintEvolveRow(Canvas& canvas, EditorState& state, const SoundSession* session);
// Draws the overlay when state.browserOpen.
void paintBrowser(Canvas& canvas, EditorState& state, const SoundSession* session);

// A press at logical (x, y), offered before any other control; true when the evolve row or the
// overlay took it.
bool browserClick(EditorState& state, SoundSession* session, ViewHost& host, int x, int y);

// History positions the browser lists: newest first, only favourites on the favourites tab.
std::vector<int> browserList(const EditorState& state, const SoundSession* session);
int browserCardsPerPage(const EditorState& state);
int browserPageCount(const EditorState& state, const SoundSession* session);
// The card slot (0..per-1) under the pointer, -1 for none.
int browserCardAt(const EditorState& state, int x, int y);
Rect browserCardRect(int slot);

} // namespace tovik::editor
