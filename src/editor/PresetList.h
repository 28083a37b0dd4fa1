#pragma once
// The preset list that opens above the preset bar: factory presets, then a header line over
// the user's own presets, then those. Its geometry in logical units (shared by the painting
// and the hit tests), how far it grows, and finding a preset by typing part of its name.

#include "editor/EditorState.h"

#include <string_view>

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

inline constexpr int kPresetListRowHeight = 26;
// The list grows upwards from the bar as far as it has rows to show, up to just below the
// header strip (the scale box and ABOUT stay reachable): 30 rows with the details shown, 24
// without.
inline constexpr int kPresetListHighestTop = 60;

// Rows of the whole list: one per entry, plus the user header when there are user presets.
int presetListRowCount(const EditorState& state);
// Rows on screen at once.
int presetListVisibleRows(const EditorState& state);
int presetListMaxScroll(const EditorState& state);
// The pop-up with its header line, and the visible row (0 at the top) in it.
Rect presetListArea(const EditorState& state);
Rect presetListRow(const EditorState& state, int visibleRow);
// The visible row under (x, y), -1 outside the rows.
int presetListRowAt(const EditorState& state, int x, int y);
// The entry a row of the whole list shows; -1 for the user header or past the end.
int presetListEntryOfRow(const EditorState& state, int row);
int presetListRowOfEntry(const EditorState& state, int entry);
// Index of the first user entry (the entry count when there is none).
int presetListUserStart(const EditorState& state);
// Scrolls as little as it takes to show entry; with centre, puts it mid-list when it moves.
void presetListReveal(EditorState& state, int entry, bool centre = false);
// The first entry whose name starts with text, else the first that contains it, ignoring
// case; -1 for no match or empty text.
int presetListFind(const EditorState& state, std::string_view text);

// The list position of the preset now playing: the position last chosen in the editor (or by
// the host's program list) while it still holds the playing preset's name, else the first
// preset of that name. A user preset in a file from an older version may share a factory
// preset's name; only its position tells it apart. -1 when the sound is no preset.
int selectedPresetPosition(const EditorState& state, const SoundSession& session);
// The place in the user list of the preset at list position; -1 for a factory preset or for
// no preset there.
int userPresetIndexAt(const EditorState& state, const SoundSession& session, int position);

} // namespace tovik::editor
