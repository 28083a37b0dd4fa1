/*
 * Builds animated pixel-grid scenes for five figures, and draws them or compares two frames of
 * them. collectScene clears a CellBatch, fetches the figure's checked map, and calls one routine
 * per figure; that routine places the map centred and bobbing in a grid of square cells and adds
 * decorations around it. Every cell passes through Grid::cell, which drops cells off the grid and
 * files the rest by colour in the batch. drawScene fills each colour's rectangles in one call.
 * collectSceneCells flattens the same batch into one packed colour per cell of the fixed scene
 * grid, so that sceneDifference and sceneRepaintArea can find the smallest rectangle that changed
 * between two frames. All motion and all randomness derive from the frame number.
 */
#include "editor/Scenes.h"

#include "editor/Drawing.h"
#include "editor/SceneMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace tovik::editor {

// Only the counts are reset; stale rectangles remain in the arrays but lie beyond the counts.
void CellBatch::clear() {
    colourCount = 0;
    overflow = false;
}

// Colours are found by linear search and get a new slot in order of first use. When the colour
// slots or a colour's cell slots are full, the cell is dropped and overflow stays set until clear.
// Cells of zero or negative size are ignored.
void CellBatch::addCell(const Rect& cell, Rgb colour) {
    if (cell.width() <= 0 || cell.height() <= 0) {
        return;
    }
    int index = 0;
    while (index < colourCount && !(colours[index] == colour)) {
        ++index;
    }
    if (index == colourCount) {
        if (colourCount == kMaxColours) {
            overflow = true;
            return;
        }
        colours[colourCount] = colour;
        counts[colourCount] = 0;
        ++colourCount;
    }
    if (counts[index] == kMaxCells) {
        overflow = true;
        return;
    }
    cells[index][counts[index]++] = cell;
}

// A 32-bit xorshift step with shifts 13, 17 and 5; a state of zero stays zero forever.
uint32_t SceneRandom::step() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

int SceneRandom::draw(int n) {
    if (n <= 0) {
        return 0;
    }
    // The low 16 bits are scaled into [0, 1) and then to 0..n-1: 32768 / 65536 = 0.5, so n = 5
    // gives 2.
    const float unit = static_cast<float>(step() & 0xFFFFu) / 65536.0f;
    return static_cast<int>(unit * static_cast<float>(n));
}

Rgb lighten(Rgb colour, int amount) {
    // Moves the colour toward white in sixteenths: amount 8 gives k = 128, and a channel of 0
    // becomes 128 * 255 / 256 = 127; amounts of 16 or more give white, and negative amounts leave
    // the colour unchanged.
    const int k = amount < 0 ? 0 : amount > 16 ? 256 : amount * 16;
    auto mix = [k](uint8_t channel) { return static_cast<uint8_t>((k * 255 + channel * (256 - k)) / 256); };
    return {mix(colour.r), mix(colour.g), mix(colour.b)};
}

int bob(uint32_t frame, int period, int amplitude) {
    const int64_t p = period;
    // Period must be positive. t runs from -1000 to just under 1000 across each period, and cubic
    // = 1.5t - 0.5t³ in thousandths eases between -1000 and 1000. For period 16 and frame 4: t =
    // -500, cubic = 2750 * -500 / 2000 = -687, and amplitude 3 gives -2.
    const int64_t t = static_cast<int64_t>(frame % static_cast<uint32_t>(period)) * 2000 / p - 1000;
    const int64_t cubic = (3000 - t * t / 1000) * t / 2000;
    return static_cast<int>(std::clamp<int64_t>(amplitude * cubic / 1000, -amplitude, amplitude));
}

int twitch(uint32_t frame, int period, int offset) {
    const uint32_t phase = (frame + static_cast<uint32_t>(offset)) % static_cast<uint32_t>(period);
    const int64_t u = static_cast<int64_t>(phase) * 2000 / period - 1000;
    // The same curve divided by a million. u stays below 1000 and integer division truncates
    // toward zero, so for periods up to 2000 the result is -1 when the phase is 0 and 0 on every
    // other frame, a one-frame jolt per period. Period 30 with offset 9 jolts at frame 21.
    return static_cast<int>((3000 - u * u / 1000) * u / 2000000);
}

namespace {

// The grid a scene is collected into.
struct Grid {
    CellBatch& batch;
    int x, y, cols, rows, size;

    bool inside(int col, int row) const { return col >= 0 && col < cols && row >= 0 && row < rows; }
    void cell(int col, int row, Rgb colour) const {
        if (inside(col, row)) {
            // Cell (col, row) covers a size-by-size square offset from (x, y).
            batch.addCell({x + col * size, y + row * size, x + (col + 1) * size, y + (row + 1) * size},
                          colour);
        }
    }
    void run(int col, int topRow, int length, Rgb colour) const {
        for (int r = 0; r < length; ++r) {
            cell(col, topRow + r, colour);
        }
    }
};

struct Placement {
    int col0;
    int row0;
};

Placement place(const Grid& grid, const SceneMap& map, uint32_t frame, int period, int amplitude) {
    // Integer centring, plus the bob as a vertical offset: 80 columns and a 52-wide map give col0
    // 14.
    return {(grid.cols - map.width) / 2, bob(frame, period, amplitude) + (grid.rows - map.height) / 2};
}

// Single cells scattered outside the figure's columns.
template <typename Shade>
void specks(const Grid& grid, SceneRandom& random, int attempts, int col0, int mapWidth, Shade shade) {
    for (int a = 0; a < attempts; ++a) {
        const int col = random.draw(grid.cols);
        // Columns from two before the figure to two after it are skipped. The column is drawn
        // before this test and the row only after it, so how many rows get drawn depends on how
        // many columns were rejected.
        if (col >= col0 - 2 && col <= col0 + mapWidth + 2) {
            continue;
        }
        const int row = random.draw(grid.rows);
        grid.cell(col, row, shade(random, row));
    }
}

void rhythmic(const Grid& g, const SceneMap& map, Rgb tint, uint32_t f) {
    const Placement p = place(g, map, f, 16, 3);
    const int v = twitch(f, 30, 9);
    for (int j = 0; j < map.height; ++j) {
        // On a jolt frame v is -1, so rows 0..2 get -6/4, -5/4 and -4/4, all -1, and shift one
        // cell left; from row 3 on the quotient truncates to 0.
        const int shift = j < 6 ? v * (6 - j) / 4 : 0;
        for (int i = 0; i < map.width; ++i) {
            const char c = map.at(i, j);
            if (c != '.') {
                g.cell(p.col0 + i + shift, p.row0 + j, mapColour(0, c, tint));
            }
        }
    }
    for (int e = -3; e <= 3; ++e) {
        // The patch widens toward its middle row: e = 0 gives half 4, e = ±1 gives 3, e = ±2 gives
        // 2, and e = ±3 gives 0, so the rows are 9, 7, 5 and 1 cells wide. Row e = 1 spans columns
        // 18..24, and the dark band covers 19..23 of it.
        const int half = (100 - 100 * e * e / 9) / 25;
        for (int c = p.col0 + 21 - half; c <= p.col0 + 21 + half; ++c) {
            const bool dark = e == 1 && c >= p.col0 + 19 && c <= p.col0 + 23;
            g.cell(c, p.row0 + 11 + e, dark ? Rgb{40, 20, 6} : Rgb{250, 236, 208});
        }
    }
    // The seed changes each frame, so the bars take new heights on every frame.
    SceneRandom random((f ^ 0x4A8BE922u) >> 1);
    constexpr int kShades[3] = {5, 9, 13};
    for (int group = 0; group < 2; ++group) {
        for (int j = 0; j < 7; ++j) {
            // Seven bars on each side, 6 columns apart. The right set starts at 57, which is
            // figure 0's width of 52 plus the same gap of 5 the left set keeps.
            const int col = group == 0 ? p.col0 - 5 - 6 * j : p.col0 + 57 + 6 * j;
            if (col < 0 || col >= g.cols) {
                continue;
            }
            // Heights run from 2 to 2 + rows/2 - 1, and each bar is centred vertically.
            const int height = 2 + (g.rows / 2 > 0 ? random.draw(g.rows / 2) : 0);
            g.run(col, (g.rows - height) / 2, height, lighten(tint, kShades[j % 3]));
        }
    }
}

void plainMap(const Grid& g, const SceneMap& map, int character, Rgb tint, Placement p) {
    for (int j = 0; j < map.height; ++j) {
        for (int i = 0; i < map.width; ++i) {
            const char c = map.at(i, j);
            if (c != '.') {
                g.cell(p.col0 + i, p.row0 + j, mapColour(character, c, tint));
            }
        }
    }
}

void space(const Grid& g, const SceneMap& map, Rgb tint, uint32_t f) {
    const Placement p = place(g, map, f, 36, 2);
    plainMap(g, map, 1, tint, p);
    // Dividing the frame by 3 lets the specks change only every third frame.
    SceneRandom random((f / 3) ^ 0x51ED2701u);
    constexpr int kShades[5] = {2, 4, 6, 8, 11};
    specks(g, random, 56, p.col0, map.width,
           [&](SceneRandom& r, int) { return lighten(tint, kShades[r.draw(5)]); });
}

void destroy(const Grid& g, const SceneMap& map, Rgb tint, uint32_t f) {
    const Placement p = place(g, map, f, 44, 3);
    // On a jolt frame s is -1, so columns 0..22 move one cell right and the rest one cell left.
    const int s = twitch(f, 52, 11);
    for (int j = 0; j < map.height; ++j) {
        for (int i = 0; i < map.width; ++i) {
            const char c = map.at(i, j);
            if (c != '.') {
                g.cell(p.col0 + i + (i <= 22 ? -s : s), p.row0 + j, mapColour(2, c, tint));
            }
        }
    }
    SceneRandom random((f / 4) ^ 0x1B873593u);
    constexpr int kShades[5] = {2, 3, 5, 8, 12};
    // r1 is at least 1, so a one-row grid divides safely. Row 0 gets (r1 * 4) / r1 = 4, the
    // lightest shade 12; the bottom row gets 0, shade 2.
    const int r1 = std::max(g.rows - 1, 1);
    specks(g, random, 48, p.col0, map.width, [&](SceneRandom&, int row) {
        return lighten(tint, kShades[std::clamp((r1 - row) * 4 / r1, 0, 4)]);
    });
    const Rgb drip = lighten(tint, 9);
    for (int group = 0; group < 2; ++group) {
        for (int j = 0; j < 6; ++j) {
            // Six drips on each side, 6 columns apart; the right set starts at figure 2's width of
            // 46 plus 6.
            const int col = group == 0 ? p.col0 - 6 - 6 * j : p.col0 + 52 + 6 * j;
            if (col < 0 || col >= g.cols) {
                continue;
            }
            // h moves on every 5 frames; about a third of the slots are skipped. Lengths run 3..8,
            // and the top h % span keeps each run inside the grid when it is shorter than the
            // grid.
            const uint32_t h = 7u * static_cast<uint32_t>(j) + f / 5;
            if (h % 3 == 0) {
                continue;
            }
            const int length = static_cast<int>(h % 6) + 3;
            const uint32_t span = length < g.rows ? static_cast<uint32_t>(g.rows - length) : 1u;
            g.run(col, static_cast<int>(h % span), length, drip);
        }
    }
}

void drift(const Grid& g, const SceneMap& map, Rgb tint, uint32_t f) {
    const Placement p = place(g, map, f, 24, 2);
    const Rgb gold{226, 178, 92};
    // Within each 24-frame cycle, frames 12..23 show the lighter glint.
    const Rgb glint = (f / 6) % 4 >= 2 ? Rgb{233, 199, 136} : gold;
    // Steps through -1, 0 and 1, changing every 9 frames.
    const int jitter = static_cast<int>((f / 9) % 3) - 1;
    // The top four rows of 'g' cells use this row, centred for figure 3's height of 43 and moved
    // only by twitch, so they do not bob with the rest of the figure.
    const int floatRow = (g.rows - 43) / 2 + twitch(f, 34, 5);
    for (int j = 0; j < map.height; ++j) {
        for (int i = 0; i < map.width; ++i) {
            const char c = map.at(i, j);
            if (c == '.') {
                continue;
            }
            if (c == 'g' && j < 4) {
                g.cell(p.col0 + i + jitter, floatRow + j, glint);
            } else {
                g.cell(p.col0 + i, p.row0 + j, mapColour(3, c, tint));
            }
        }
    }
    // r cycles through 0..rows+3 and the bubble climbs one row every 2 frames; the last four
    // values are off the top, so each bubble is hidden for a while before it starts again from the
    // bottom.
    const int q = g.rows + 4;
    const int halfQ = std::max(q / 2, 1);
    constexpr int kBubbleShades[5] = {4, 7, 10, 13, 16};
    for (int n = 0; n < 9; ++n) {
        // Odd n go right of the figure's middle column, at 26 + 2n further; even n go left, at 30
        // + 2n. n = 0 lands on col0 - 7, n = 1 on col0 + 51.
        const int col = p.col0 + 23 + (n % 2 == 1 ? 26 + 2 * n : -30 - 2 * n);
        const int r = static_cast<int>((f / 2 + 5u * static_cast<uint32_t>(n)) % static_cast<uint32_t>(q));
        if (r < g.rows) {
            // Bubbles are brightest halfway up: at r = q/2 the level reaches about 5 and is
            // clamped to 4.
            const int level = std::clamp((r < q / 2 ? 5 * r : 5 * (q - r)) / halfQ, 0, 4);
            g.cell(col, g.rows - 1 - r, lighten(tint, kBubbleShades[level]));
        }
    }
    const int k = static_cast<int>((f / 4) % 6);
    // k steps every 4 frames through 0..5, giving shades 3, 4, 5, 5, 4, 3.
    const Rgb reed = lighten(tint, 3 + (k < 3 ? k : 5 - k));
    for (int group = 0; group < 2; ++group) {
        for (int m = 0; m < 5; ++m) {
            const int col = group == 0 ? p.col0 - 5 - 7 * m : p.col0 + 51 + 7 * m;
            // Heights cycle through three sizes, rows/5 plus 0, 1 or 2 ninths of the grid, each
            // centred vertically.
            const int height = (m % 3) * g.rows / 9 + g.rows / 5;
            g.run(col, (g.rows - height) / 2, height, reed);
        }
    }
    SceneRandom random((f / 6) ^ 0x9E3779B9u);
    constexpr int kSparkles[3] = {5, 9, 13};
    specks(g, random, 44, p.col0, map.width,
           [&](SceneRandom& r, int) { return lighten(tint, kSparkles[r.draw(3)]); });
}

void micro(const Grid& g, const SceneMap& map, Rgb tint, uint32_t f) {
    const Placement p = place(g, map, f, 60, 2);
    plainMap(g, map, 4, tint, p);
    const int length = g.rows / 3;
    // Grids under 3 rows have no room for streaks, so only the figure is drawn.
    if (length == 0) {
        return;
    }
    const uint32_t span = g.rows > length ? static_cast<uint32_t>(g.rows - length) : 1u;
    constexpr int kShades[3] = {4, 7, 10};
    for (int group = 0; group < 2; ++group) {
        for (int k = 0; k < 8; ++k) {
            const int col = group == 0 ? p.col0 - 4 - 5 * k : p.col0 + 44 + 5 * k;
            if (col < 0 || col >= g.cols) {
                continue;
            }
            // Each streak slides down one row every 3 frames, staggered by 5 rows per column, and
            // wraps within the span.
            const int top = static_cast<int>((f / 3 + 5u * static_cast<uint32_t>(k)) % span);
            g.run(col, top, length, lighten(tint, kShades[k % 3]));
        }
    }
}

} // namespace

bool collectScene(CellBatch& batch, int x, int y, int cols, int rows, int size, int character,
                  uint32_t frame) {
    // Clearing first means a failed call leaves an empty batch, so drawScene then draws nothing.
    batch.clear();
    if (cols <= 0 || rows <= 0 || size <= 0 || character < 0 || character > 4) {
        return false;
    }
    const SceneMap map = sceneMap(character);
    // Zero width is sceneMap's sign of a missing or malformed map.
    if (map.width == 0) {
        return false;
    }
    const Grid grid{batch, x, y, cols, rows, size};
    const Rgb tint = characterAccent(character);
    switch (character) {
    case 0:
        rhythmic(grid, map, tint, frame);
        break;
    case 1:
        space(grid, map, tint, frame);
        break;
    case 2:
        destroy(grid, map, tint, frame);
        break;
    case 3:
        drift(grid, map, tint, frame);
        break;
    default:
        micro(grid, map, tint, frame);
        break;
    }
    return true;
}

void drawScene(Canvas& canvas, CellBatch& batch, int x, int y, int cols, int rows, int size, int character,
               uint32_t frame) {
    if (!collectScene(batch, x, y, cols, rows, size, character, frame)) {
        return;
    }
    for (int c = 0; c < batch.colourCount; ++c) {
        // One fill per colour in order of first use, so where cells overlap a later colour covers
        // an earlier one.
        canvas.fillRects(batch.cells[c], batch.counts[c], batch.colours[c]);
    }
}

void collectSceneCells(SceneCells& out, CellBatch& batch, int character, uint32_t frame) {
    out.character = character;
    // 0 marks an empty cell. Filled cells carry bit 24, so black still differs from empty.
    out.colours.assign(static_cast<size_t>(kSceneCols) * kSceneRows, 0u);
    if (!collectScene(batch, kSceneX, kSceneY, kSceneCols, kSceneRows, kSceneCell, character, frame)) {
        return;
    }
    // In drawing order: colour by colour, so a later colour covers an earlier one.
    for (int c = 0; c < batch.colourCount; ++c) {
        const Rgb rgb = batch.colours[c];
        const uint32_t value =
            0x1000000u | static_cast<uint32_t>(rgb.r) << 16 | static_cast<uint32_t>(rgb.g) << 8 | rgb.b;
        for (int k = 0; k < batch.counts[c]; ++k) {
            const Rect& cell = batch.cells[c][k];
            // Reverses Grid::cell's mapping to get grid indices; Grid drops cells outside the
            // grid, so the indices are in range.
            const int col = (cell.left - kSceneX) / kSceneCell;
            const int row = (cell.top - kSceneY) / kSceneCell;
            out.colours[static_cast<size_t>(col + row * kSceneCols)] = value;
        }
    }
}

Rect sceneDifference(const SceneCells& a, const SceneCells& b) {
    // Different figures, a snapshot never filled (character below 0) or sizes that do not match
    // all give the whole scene area.
    if (a.character < 0 || a.character != b.character || a.colours.size() != b.colours.size() ||
        a.colours.size() != static_cast<size_t>(kSceneCols) * kSceneRows) {
        return sceneArea();
    }
    int left = kSceneCols, top = kSceneRows, right = -1, bottom = -1;
    for (int row = 0; row < kSceneRows; ++row) {
        const uint32_t* pa = a.colours.data() + static_cast<size_t>(row) * kSceneCols;
        const uint32_t* pb = b.colours.data() + static_cast<size_t>(row) * kSceneCols;
        // Most rows stay as they were from one frame to the next.
        if (std::memcmp(pa, pb, sizeof(uint32_t) * kSceneCols) == 0) {
            continue;
        }
        for (int col = 0; col < kSceneCols; ++col) {
            if (pa[col] != pb[col]) {
                left = std::min(left, col);
                right = std::max(right, col);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
        }
    }
    // No cell differs, so nothing needs repainting.
    if (right < 0) {
        return {};
    }
    return {kSceneX + left * kSceneCell, kSceneY + top * kSceneCell, kSceneX + (right + 1) * kSceneCell,
            kSceneY + (bottom + 1) * kSceneCell};
}

Rect sceneRepaintArea(const SceneCells& shown, const SceneCells& next, double scale) {
    const Rect moved = sceneDifference(shown, next);
    if (moved.empty()) {
        return {};
    }
    // Scales to pixels, rounding outward and then adding one more on each side: left 12 at scale
    // 1.5 gives 18 - 1 = 17, and right 25 gives ceil(37.5) + 1 = 39.
    return {static_cast<int>(std::floor(moved.left * scale)) - 1,
            static_cast<int>(std::floor(moved.top * scale)) - 1,
            static_cast<int>(std::ceil(moved.right * scale)) + 1,
            static_cast<int>(std::ceil(moved.bottom * scale)) + 1};
}

// Each icon is sized from the box's height and centred in it; an index outside 0..4 draws nothing.
void drawCharacterIcon(Canvas& canvas, const Rect& rect, int character, Rgb colour) {
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    const int h = rect.height();
    switch (character) {
    case 0: {
        // Four vertical bars, h/5 apart, reaching 20%, 45%, 30% and 50% of h above and below the
        // centre.
        const int reach[4] = {h * 40 / 200, h * 90 / 200, h * 60 / 200, h * 100 / 200};
        for (int k = 0; k < 4; ++k) {
            const int x = cx - h / 2 + 2 + k * (h / 5);
            canvas.line({x, cy - reach[k]}, {x, cy + reach[k]}, colour, 2.0);
        }
        break;
    }
    case 1: {
        // Only the arcs' left halves are drawn, and the widest is as wide as the box: their
        // common centre sits on the box's right edge so the drawing fills the box and stays in it.
        const int ax = cx + h / 2;
        for (int k = 1; k <= 3; ++k) {
            const int m = h * k / 6;
            // Nested arcs whose bounding boxes are 4m wide and 2m high, with m at h/6, 2h/6 and
            // 3h/6.
            canvas.arc({ax - 2 * m, cy - m, ax + 2 * m, cy + m}, {ax, cy - m}, {ax, cy + m}, colour, 3.0);
        }
        break;
    }
    case 2: {
        // A five-point zigzag running from upper left to lower left.
        const Point points[5] = {{cx - h / 4, cy - h / 3},
                                 {cx + h / 5, cy - h / 3},
                                 {cx - h / 8, cy + h / 12},
                                 {cx + h / 4, cy + h / 12},
                                 {cx - h / 5, cy + h / 3}};
        canvas.polyline(points, 5, colour, 2.0);
        break;
    }
    case 3: {
        const int gap = h / 2;
        Point points[13];
        for (int i = 0; i < 13; ++i) {
            // Thirteen points from cx - h/2 to cx + h/2. The sine covers two full periods, since
            // i/12 * 4π reaches 4π at i = 12, and swings h/5 above and below the centre.
            points[i].x = cx - gap + (2 * i * gap / 6) / 2;
            points[i].y = cy - static_cast<int>(std::sin(i / 12.0 * 4.0 * std::numbers::pi) * (h / 5));
        }
        canvas.polyline(points, 13, colour, 2.0);
        break;
    }
    case 4: {
        const int e = h / 4;
        canvas.arc({cx - 2 * e, cy - e, cx + 2 * e, cy + e}, {cx, cy - e}, {cx, cy + e}, colour, 1.0);
        canvas.ellipse({cx - 3, cy - 3, cx + 3, cy + 3}, &colour, nullptr, 0.0);
        break;
    }
    default:
        break;
    }
}

} // namespace tovik::editor
