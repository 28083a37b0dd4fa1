#pragma once
// The evolve row (always on the panel) and the inspirations browser overlay: the remembered
// sounds as cards, newest first, a page at a time, with a favourites tab.

#include "editor/EditorState.h"
#include "editor/platform/Canvas.h"

#include <vector>

namespace tovik {
class Controller;
}

namespace tovik::editor {

class ViewHost;
struct PanelHit;

void paintEvolveRow(Canvas& canvas, EditorState& state, Controller* controller);
// Draws the overlay when state.browserOpen.
void paintBrowser(Canvas& canvas, EditorState& state, Controller* controller);

// The handlers of the evolve row's and the overlay's targets (see isBrowserTarget); x for the
// AMOUNT slider. False for any other target.
bool browserPress(EditorState& state, Controller* controller, ViewHost& host, const PanelHit& hit, int x);

// History positions the browser lists: newest first, only favourites on the favourites tab.
std::vector<int> browserList(const EditorState& state, const Controller* controller);
int browserCardsPerPage(const EditorState& state);
int browserPageCount(const EditorState& state, const Controller* controller);
// The card slot (0..per-1) under the pointer, -1 for none.
int browserCardAt(const EditorState& state, int x, int y);
Rect browserCardRect(int slot);

} // namespace tovik::editor
