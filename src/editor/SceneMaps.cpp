/*
 * Checks each embedded scene map's text against the width, height and character set expected for
 * it, and gives each map character a colour from that figure's palette. sceneMap looks up the
 * shape and the allowed characters by figure index and runs wellFormed over sceneMapText. On any
 * mismatch it returns a default, zero-sized SceneMap, which callers take as no figure. mapColour
 * is a plain lookup: fixed colours per figure, and tint for cells the palette leaves to it.
 */
#include "editor/SceneMaps.h"

namespace tovik::editor {

namespace {

// A map's size in cells, not counting the newline that ends each row.
struct MapShape {
    int width;
    int height;
};

// Indexed by figure like kCharacters; figures 2 and 3 share a size, and figures 1 and 4 share a
// character set.
constexpr MapShape kShapes[5] = {{52, 31}, {34, 34}, {46, 43}, {46, 43}, {40, 40}};
constexpr std::string_view kCharacters[5] = {".Dw", ".Ddlwm", ".Rcdgt", ".#Wvwgp", ".Ddlwm"};

bool wellFormed(std::string_view text, MapShape shape, std::string_view allowed) {
    // Each row holds width characters plus '\n', so a 34 by 34 map must be exactly 34 * 35 = 1190
    // bytes.
    if (text.size() != static_cast<size_t>(shape.height) * (shape.width + 1)) {
        return false;
    }
    for (int row = 0; row < shape.height; ++row) {
        const size_t start = static_cast<size_t>(row) * (shape.width + 1);
        // The last row must end in '\n' as well.
        if (text[start + shape.width] != '\n') {
            return false;
        }
        for (int col = 0; col < shape.width; ++col) {
            // A single character outside the figure's set rejects the whole map.
            if (allowed.find(text[start + col]) == std::string_view::npos) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::string_view mapCharacters(int character) {
    // Any index outside 0..4 gives an empty view.
    return character >= 0 && character < 5 ? kCharacters[character] : std::string_view{};
}

SceneMap sceneMap(int character) {
    if (character < 0 || character >= 5) {
        return {};
    }
    const std::string_view text = sceneMapText(character);
    if (!wellFormed(text, kShapes[character], kCharacters[character])) {
        return {};
    }
    // The view is the one sceneMapText returned; string_view does not copy the characters.
    return {kShapes[character].width, kShapes[character].height, text};
}

Rgb mapColour(int character, char cell, Rgb tint) {
    switch (character) {
    case 0:
        // Figure 0 has two colours: 'D' is dark, and every other cell, 'w' included, is the light
        // shade.
        return cell == 'D' ? Rgb{56, 30, 6} : Rgb{226, 164, 52};
    case 1:
        switch (cell) {
        case 'D':
            return {16, 38, 72};
        case 'd':
            return {28, 68, 124};
        case 'l':
            return {132, 190, 242};
        case 'w':
            return {216, 238, 255};
        default:
            // Covers the figure's characters not listed above, for figure 1 that is 'm'.
            return {60, 124, 196};
        }
    case 2:
        // A beast in the theme's reds, lit from its edges: the body ("d", most of the cells) is
        // a mid red that stands out from the panel as clearly as the other figures do, the rim
        // ("t") and highlights ("g") are lighter, the drips ("c") darker, the eye ("R") glows.
        switch (cell) {
        case 'R':
            return {255, 230, 96};
        case 'c':
            return {150, 36, 44};
        case 'd':
            return {220, 64, 64};
        case 'g':
            return {255, 204, 150};
        default:
            return {255, 138, 100};
        }
    case 3:
        switch (cell) {
        case '#':
            return {26, 22, 28};
        case 'W':
        case 'v':
            return {238, 242, 246};
        case 'w':
            return {126, 136, 148};
        case 'g':
            return {226, 178, 92};
        default:
            // Figure 3 leaves 'p' to the tint passed in.
            return tint;
        }
    case 4:
        switch (cell) {
        case 'D':
            return {12, 48, 44};
        case 'd':
            return {24, 88, 78};
        case 'l':
            return {96, 206, 180};
        case 'w':
            return {186, 246, 226};
        default:
            return {46, 146, 128};
        }
    default:
        // An index outside 0..4 falls back to the tint.
        return tint;
    }
}

} // namespace tovik::editor
