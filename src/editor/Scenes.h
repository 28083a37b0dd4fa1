#pragma once
// The animated pixel scenes inside the RANDOM button and the small character icons. A scene is
// a pure function of its grid, character and frame number.

#include "editor/Canvas.h"

#include <cstdint>
#include <vector>

namespace tovik::editor {

// The panel's scene grid.
inline constexpr int kSceneX = 32;
inline constexpr int kSceneY = 89;
inline constexpr int kSceneCols = 298;
inline constexpr int kSceneRows = 49;
inline constexpr int kSceneCell = 3;
constexpr Rect sceneArea() {
    return {kSceneX, kSceneY, kSceneX + kSceneCols * kSceneCell, kSceneY + kSceneRows * kSceneCell};
}

// A scene's cells gathered by colour before drawing, so each colour is one run of fills.
struct CellBatch {
    static constexpr int kMaxColours = 24;
    static constexpr int kMaxCells = 2600;

    int colourCount = 0;
    bool overflow = false; // informative only: some cell was refused
    Rgb colours[kMaxColours] = {};
    int counts[kMaxColours] = {};
    Rect cells[kMaxColours][kMaxCells];

    void clear();
    void addCell(const Rect& cell, Rgb colour);
};

// 32-bit xorshift; a zero seed becomes 1.
struct SceneRandom {
    uint32_t state;
    explicit SceneRandom(uint32_t seed) : state(seed != 0 ? seed : 1) {}
    uint32_t step();
    // trunc((s & 0xFFFF) / 65536 × n); n ≤ 0 gives 0 without stepping.
    int draw(int n);
};

// Mixes a colour towards white: amount 0 keeps it, 16 and above gives white.
Rgb lighten(Rgb colour, int amount);

// Slow creep through −amplitude .. amplitude − 1 with one snap back per period.
int bob(uint32_t frame, int period, int amplitude);
// −1 in the one frame of each period where (frame + offset) mod period is 0, else 0.
int twitch(uint32_t frame, int period, int offset);

// Fills batch with the scene (emptied first); false when nothing is to be drawn.
bool collectScene(CellBatch& batch, int x, int y, int cols, int rows, int size, int character,
                  uint32_t frame);

// Collects and paints a scene with its top-left cell at (x, y) in logical units.
void drawScene(Canvas& canvas, CellBatch& batch, int x, int y, int cols, int rows, int size, int character,
               uint32_t frame);

// The panel's scene as the colours its cells show (the later fill wins where cells meet): what
// the idle timer compares from one frame to the next, so that it repaints and sends only what
// moved. colours[col + row * kSceneCols], 0 where no cell is drawn.
struct SceneCells {
    int character = -1; // none collected yet
    std::vector<uint32_t> colours;
};
void collectSceneCells(SceneCells& out, CellBatch& batch, int character, uint32_t frame);
// The logical rectangle around every cell that differs; empty when the two look alike. Scenes of
// different characters (or one not collected) differ in the whole scene area.
Rect sceneDifference(const SceneCells& a, const SceneCells& b);
// The device area to repaint when the screen goes from shown to next at scale: whole pixels
// around the cells that differ, and one more where an edge meets a neighbour's. Empty when
// nothing differs.
Rect sceneRepaintArea(const SceneCells& shown, const SceneCells& next, double scale);

// The character's icon centred in rect; nothing for a character outside 0..4.
void drawCharacterIcon(Canvas& canvas, const Rect& rect, int character, Rgb colour);

} // namespace tovik::editor
