// The pixel scenes as pure functions of grid, character and frame: where the figures sit, when
// the decorations move, and the limits of the cell batch.
#include "editor/Drawing.h"
#include "editor/SceneMaps.h"
#include "editor/Scenes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tovik::editor {
namespace {

struct Cell {
    int col;
    int row;
    Rgb colour;
    bool operator<(const Cell& o) const {
        return std::tie(col, row, colour.r, colour.g, colour.b) <
               std::tie(o.col, o.row, o.colour.r, o.colour.g, o.colour.b);
    }
    bool operator==(const Cell& o) const = default;
};

// The panel's grid at one unit per cell, so a cell's rectangle is its column and row.
std::vector<Cell> scene(int character, uint32_t frame, int cols = kSceneCols, int rows = kSceneRows) {
    static auto batch = std::make_unique<CellBatch>();
    collectScene(*batch, 0, 0, cols, rows, 1, character, frame);
    std::vector<Cell> cells;
    for (int c = 0; c < batch->colourCount; ++c) {
        for (int i = 0; i < batch->counts[c]; ++i) {
            cells.push_back({batch->cells[c][i].left, batch->cells[c][i].top, batch->colours[c]});
        }
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

bool has(const std::vector<Cell>& cells, int col, int row, Rgb colour) {
    return std::find(cells.begin(), cells.end(), Cell{col, row, colour}) != cells.end();
}

// The first painted cell of a map row, as (column, colour).
std::pair<int, Rgb> firstCell(int character, int row) {
    const SceneMap map = sceneMap(character);
    for (int i = 0; i < map.width; ++i) {
        if (map.at(i, row) != '.') {
            return {i, mapColour(character, map.at(i, row), characterAccent(character))};
        }
    }
    return {-1, {}};
}

int topMapRow(int character) {
    const SceneMap map = sceneMap(character);
    for (int j = 0; j < map.height; ++j) {
        if (firstCell(character, j).first >= 0) {
            return j;
        }
    }
    return -1;
}

TEST(SceneMaps, SizesAndCharacterSetsAreTheBindingOnes) {
    const struct {
        int width, height;
        std::string_view characters;
    } expected[5] = {
        {52, 31, ".Dw"}, {34, 34, ".Ddlwm"}, {46, 43, ".Rcdgt"}, {46, 43, ".#Wvwgp"}, {40, 40, ".Ddlwm"}};
    for (int c = 0; c < 5; ++c) {
        const SceneMap map = sceneMap(c);
        ASSERT_EQ(map.width, expected[c].width) << "map " << c;
        ASSERT_EQ(map.height, expected[c].height) << "map " << c;
        int painted = 0;
        for (int j = 0; j < map.height; ++j) {
            for (int i = 0; i < map.width; ++i) {
                EXPECT_NE(expected[c].characters.find(map.at(i, j)), std::string_view::npos)
                    << "map " << c << " row " << j << " col " << i;
                painted += map.at(i, j) != '.';
            }
        }
        // A figure, not an empty frame.
        EXPECT_GT(painted, map.width * map.height / 6) << "map " << c;
    }
    EXPECT_EQ(sceneMap(5).width, 0);
    EXPECT_EQ(sceneMap(-1).width, 0);
}

TEST(SceneMaps, DestroyMapRowsAsDrawn) {
    const SceneMap map = sceneMap(2);
    auto row = [&](int j) { return std::string(map.text.substr(static_cast<size_t>(j) * 47, 46)); };
    EXPECT_EQ(row(0), ".......................ttggtt.................");
    EXPECT_EQ(row(16), "......d..d...R.d.d.tdddddtttddd...ddddddd...d.");
    EXPECT_EQ(row(25), "....gcdc.c.t.t.t.d.c.ctccctcctd.t.ddd.t.cdt.c.");
    EXPECT_EQ(row(42), "........................................c.....");
}

TEST(SceneTiming, BobAndTwitch) {
    std::map<int, int> counts;
    for (uint32_t f = 0; f < 36; ++f) {
        ++counts[bob(f, 36, 2)];
    }
    EXPECT_EQ(counts, (std::map<int, int>{{-2, 1}, {-1, 11}, {0, 13}, {1, 11}}));
    for (uint32_t f = 0; f < 60; ++f) {
        EXPECT_EQ(twitch(f, 30, 9), (f + 9) % 30 == 0 ? -1 : 0) << f;
    }
    // The frame and its offset add in 32 bits: the last frame plus one wraps to phase 0.
    EXPECT_EQ(twitch(0xFFFFFFFFu, 30, 1), -1);
    EXPECT_EQ(twitch(0xFFFFFFFFu, 30, 2), 0);
}

TEST(SceneColours, LightenAndRandom) {
    const Rgb tint{96, 176, 255};
    EXPECT_EQ(lighten(tint, 0), tint);
    EXPECT_EQ(lighten(tint, -3), tint);
    EXPECT_EQ(lighten(tint, 16), (Rgb{255, 255, 255}));
    EXPECT_EQ(lighten(tint, 40), (Rgb{255, 255, 255}));
    EXPECT_EQ(lighten(tint, 8), (Rgb{(128 * 255 + 96 * 128) / 256, (128 * 255 + 176 * 128) / 256, 255}));

    SceneRandom zero(0);
    EXPECT_EQ(zero.state, 1u);
    SceneRandom random(1);
    EXPECT_EQ(random.draw(0), 0);
    EXPECT_EQ(random.draw(-4), 0);
    EXPECT_EQ(random.state, 1u); // no step for an empty range
    EXPECT_EQ(random.step(), 270369u);
}

TEST(CellBatch, RefusesPastItsLimits) {
    auto batch = std::make_unique<CellBatch>();
    batch->clear();
    for (int c = 0; c < CellBatch::kMaxColours; ++c) {
        batch->addCell({0, 0, 1, 1}, Rgb{static_cast<uint8_t>(c), 0, 0});
    }
    EXPECT_FALSE(batch->overflow);
    batch->addCell({0, 0, 1, 1}, Rgb{200, 0, 0});
    EXPECT_TRUE(batch->overflow);
    EXPECT_EQ(batch->colourCount, CellBatch::kMaxColours);

    batch->clear();
    EXPECT_FALSE(batch->overflow);
    for (int i = 0; i < CellBatch::kMaxCells; ++i) {
        batch->addCell({i, 0, i + 1, 1}, Rgb{1, 2, 3});
    }
    batch->addCell({0, 0, 0, 1}, Rgb{4, 5, 6}); // empty: ignored, no colour opened
    EXPECT_EQ(batch->colourCount, 1);
    EXPECT_FALSE(batch->overflow);
    batch->addCell({0, 1, 1, 2}, Rgb{1, 2, 3});
    EXPECT_TRUE(batch->overflow);
    EXPECT_EQ(batch->counts[0], CellBatch::kMaxCells);
}

// Where a figure's map row lands on the panel's 298 × 49 grid at the frames where it moves: the
// first painted cell of map row `mapRow` must be at (col0 + its column, row0 + mapRow).
TEST(Scenes, FiguresMoveOnTheirFrames) {
    const int spaceTop = topMapRow(1);
    struct Case {
        const char* what;
        int character;
        uint32_t frame;
        int mapRow;
        int col0;
        int row0;
    };
    const Case cases[] = {
        {"space bobs to its top at frame 0", 1, 0, spaceTop, 132, 5},
        {"space one row lower from frame 1", 1, 1, spaceTop, 132, 6},
        {"space still there at frame 11", 1, 11, spaceTop, 132, 6},
        {"rhythmic at rest before its twitch", 0, 20, 0, 123, 7},
        {"rhythmic top row one cell left at frame 21", 0, 21, 0, 122, 8},
        {"rhythmic third row one cell left at frame 21", 0, 21, 2, 122, 8},
        {"rhythmic fourth row stays at frame 21", 0, 21, 3, 123, 8},
        {"destroy left half at rest", 2, 40, 1, 126, 5},
        {"destroy left half one cell right at frame 41", 2, 41, 1, 127, 5},
        {"destroy right half at rest", 2, 40, 42, 126, 5},
        {"destroy right half one cell left at frame 41", 2, 41, 42, 125, 5},
        {"drift bobs", 3, 0, 20, 126, 1},
        {"micro bobs", 4, 0, 20, 129, 2},
    };
    for (const Case& c : cases) {
        const auto [col, colour] = firstCell(c.character, c.mapRow);
        ASSERT_GE(col, 0) << c.what;
        EXPECT_TRUE(has(scene(c.character, c.frame), c.col0 + col, c.row0 + c.mapRow, colour)) << c.what;
    }
    // Drift bubble 0 at frame 0 sits on the bottom row, column 126 + 23 − 30.
    EXPECT_TRUE(has(scene(3, 0), 119, 48, lighten(characterAccent(3), 4)));
}

TEST(Scenes, StarsHoldForThreeFrames) {
    auto stars = [](uint32_t f) {
        std::vector<Cell> out;
        for (const Cell& c : scene(1, f)) {
            if (c.col < 132 - 2 || c.col > 132 + 34 + 2) {
                out.push_back(c);
            }
        }
        return out;
    };
    EXPECT_FALSE(stars(3).empty());
    EXPECT_EQ(stars(3), stars(4));
    EXPECT_EQ(stars(3), stars(5));
    EXPECT_NE(stars(5), stars(6));
}

TEST(Scenes, RhythmicBarsStayBetweenTwoAndTwentyFiveCells) {
    int lowest = 1000, highest = 0;
    for (uint32_t f = 0; f < 400; f += 2) {
        std::map<int, int> heights;
        for (const Cell& c : scene(0, f)) {
            if (c.col < 123 - 2 || c.col > 123 + 52 + 2) {
                ++heights[c.col];
            }
        }
        ASSERT_EQ(heights.size(), 14u) << f;
        for (const auto& [col, h] : heights) {
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
    }
    EXPECT_EQ(lowest, 2);
    EXPECT_EQ(highest, 25);
}

// Each figure must read as a picture on the panel it is drawn over: most of its cells clearly
// apart from the background (contrast as the web's accessibility guidelines measure it), like
// the other figures. The cells counted are those in the figure's own columns, where no
// decoration falls.
TEST(Scenes, FiguresStandOutFromThePanel) {
    const int col0[5] = {123, 132, 126, 126, 129};
    for (int character = 0; character < 5; ++character) {
        const SceneMap map = sceneMap(character);
        std::vector<double> ratios;
        for (const uint32_t frame : {0u, 12u, 41u}) {
            for (const Cell& c : scene(character, frame)) {
                if (c.col >= col0[character] - 1 && c.col <= col0[character] + map.width) {
                    ratios.push_back(contrastRatio(c.colour, palette::Background));
                }
            }
        }
        ASSERT_GT(ratios.size(), 300u) << character;
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        const double faint = static_cast<double>(std::count_if(ratios.begin(), ratios.end(),
                                                               [](double r) { return r < 1.5; })) /
                             static_cast<double>(ratios.size());
        EXPECT_GE(median, 3.0) << "character " << character;
        EXPECT_LE(faint, 0.3) << "character " << character;
    }
}

TEST(Scenes, GridEdgesAndRepeatability) {
    auto batch = std::make_unique<CellBatch>();
    for (int character = 0; character < 5; ++character) {
        EXPECT_FALSE(collectScene(*batch, 0, 0, 0, 49, 3, character, 7));
        EXPECT_EQ(batch->colourCount, 0);
        EXPECT_FALSE(collectScene(*batch, 0, 0, 298, 49, 0, character, 7));
        // Too small for the figure: only cells inside the grid.
        ASSERT_TRUE(collectScene(*batch, 0, 0, 20, 10, 1, character, 7));
        for (int c = 0; c < batch->colourCount; ++c) {
            for (int i = 0; i < batch->counts[c]; ++i) {
                const Rect& r = batch->cells[c][i];
                EXPECT_TRUE(r.left >= 0 && r.left < 20 && r.top >= 0 && r.top < 10) << character;
            }
        }
        // On the panel's grid, far below the batch's limits, and the same every time.
        collectScene(*batch, 0, 0, kSceneCols, kSceneRows, kSceneCell, character, 123);
        EXPECT_FALSE(batch->overflow) << character;
        EXPECT_LE(batch->colourCount, 14) << character;
        EXPECT_EQ(scene(character, 123), scene(character, 123)) << character;
        EXPECT_NE(scene(character, 123), scene(character, 150)) << character;
    }
    EXPECT_FALSE(collectScene(*batch, 0, 0, 298, 49, 3, 5, 0));
    EXPECT_FALSE(collectScene(*batch, 0, 0, 298, 49, 3, -1, 0));
}

} // namespace
} // namespace tovik::editor
