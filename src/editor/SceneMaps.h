#pragma once
// The five hand-drawn scene figures: one character per cell, "." transparent, every other
// character a colour of the map's own palette.

#include "editor/Canvas.h"

#include <string_view>

namespace tovik::editor {

struct SceneMap {
    int width = 0;
    int height = 0;
    std::string_view text; // height rows of width characters, each ended by '\n'
    char at(int col, int row) const { return text[static_cast<size_t>(row) * (width + 1) + col]; }
};

// The raw text of a character's map file as embedded at build time (empty outside 0..4).
std::string_view sceneMapText(int character);

// The map of a character 0..4 with its binding size; an empty map when the embedded text does
// not have exactly that shape, so a malformed file draws no figure rather than garbage.
SceneMap sceneMap(int character);

// The colour of a map character in a character's palette; tint stands for the drift map's default.
Rgb mapColour(int character, char cell, Rgb tint);

// The characters a map may use, "." first.
std::string_view mapCharacters(int character);

} // namespace tovik::editor
