#pragma once
// The evolve row (always on the panel) and the inspirations browser overlay: the remembered
// sounds as cards, newest first, a page at a time, with a favourites tab.

#include "editor/Canvas.h"
#include "editor/EditorState.h"

#include <vector>

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

class ViewHost;
struct PanelHit;

void paintEvolveRow(Canvas& canvas, EditorState& state, const SoundSession* session);
// Draws the overlay when state.browserOpen.
void paintBrowser(Canvas& canvas, EditorState& state, const SoundSession* session);

// The handlers of the evolve row's and the overlay's targets (see isBrowserTarget); x for the
// AMOUNT slider. False for any other target.
bool browserPress(EditorState& state, SoundSession* session, ViewHost& host, const PanelHit& hit, int x);

// History positions the browser lists: newest first, only favourites on the favourites tab.
std::vector<int> browserList(const EditorState& state, const SoundSession* session);
int browserCardsPerPage(const EditorState& state);
int browserPageCount(const EditorState& state, const SoundSession* session);
// The card slot (0..per-1) under the pointer, -1 for none.
int browserCardAt(const EditorState& state, int x, int y);
Rect browserCardRect(int slot);

} // namespace tovik::editor
