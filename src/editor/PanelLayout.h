#pragma once
// Where everything on the panel is: one table of named rectangles per layout (details shown or
// hidden), in logical units, that the painting and the pointer handling both read, and the
// lookups that turn a logical point into the control a press or the pointer is on.
//
// The scale rule: the panel is 960 logical units wide at any size; a device pixel maps onto the
// logical unit it falls in (logicalPoint), and painting stretches the same units onto the device.
// The layout rule: without the details the slot rows shrink from 60 to 34 units, so the preset
// bar, the footer and the browser's lower edge move up by 156; everything above the slots stays.

#include "editor/Canvas.h"
#include "editor/EditorState.h"
#include "model/Catalogue.h"
#include "model/Chain.h"

#include <array>
#include <cstdint>

namespace tovik::editor {

inline constexpr int kEvolveButtons = 4;
inline constexpr int kSlotColumns = 5;
inline constexpr int kBrowserCardPlaces = 8;
inline constexpr int kCompactLift = 156;

// A place in a lookup table: the target a point inside rect reaches, and which one of several.
struct TargetPlace {
    int32_t target = TargetNone;
    int index = -1;
    Rect rect;
};

// One slot card; everything on it follows the card's top edge.
struct SlotCardLayout {
    Rect card;   // the card's fill; its bare area takes no press
    Rect number; // "01" left of the card
    Rect lock;
    Rect name; // the module's name, which opens the picker
    Rect page; // the page switch of modules with more than five values
    Rect mute; // the ACTIVE / MUTED pill
    Rect remove;
    // A value's column: the strip a press or drag takes, its name and read-out line, its slider.
    std::array<Rect, kSlotColumns> column;
    std::array<Rect, kSlotColumns> label;
    std::array<Rect, kSlotColumns> readout;
    std::array<Rect, kSlotColumns> slider;
};

struct PresetBarLayout {
    Rect prev, name, next, undo, redo, save, naming, del;
    // Inside the name box: the name, the "3 / 206" counter and the list's open/closed tab.
    Rect nameText, counter, listTab, listGlyph;
};

struct BrowserLayout {
    Rect panel; // the overlay; it covers the panel from its top edge down
    Rect title, tab, pagePrev, pageNext, close, pageLine, emptyText, hint, status;
    int cardsPerPage = kBrowserCardPlaces;
    std::array<Rect, kBrowserCardPlaces> card;
    std::array<Rect, kBrowserCardPlaces> star;    // on its card
    std::array<Rect, kBrowserCardPlaces> morphTo; // MORPH TO, on its card's lower right
};

struct PanelLayout {
    bool detailsShown = true;
    int height = kHeightDetails;

    Rect header, headerRule, title, subtitle, scaleBox, about;
    Rect random, randomTitle, randomHint;
    std::array<Rect, kCharacterCount> character;

    // The signal-path row: its title, the switches, the tempo note, INSPIRATIONS; the status
    // message takes the row's left part while there is one.
    Rect pathTitle, chainSummary, level, sync, syncNote, inspirations, statusLine;
    // MORPH right of the chain's summary: its label, the "A" and "B" at the slider's ends, the
    // slider as painted and the strip a press takes, the target's summary and SWAP.
    Rect morphLabel, morphA, morphSlider, morph, morphB, morphTarget, swap;
    // INTENSITY: the slider as painted and the strip a press takes (two units taller).
    Rect intensityLabel, intensitySlider, intensity, intensityValue, details;
    // The evolve row: the buttons, AMOUNT's label and slider, and both together (its help).
    std::array<Rect, kEvolveButtons> evolve;
    Rect amountLabel, amountSlider, amountArea;

    int slotsBottom = 0; // a card reaching below this is not painted
    std::array<SlotCardLayout, kMaxSlots> slot;
    PresetBarLayout bar;
    Rect footerHelp, resizeNote;
    Rect aboutPanel, aboutTitle, aboutClose;
    BrowserLayout browser;

    // Presses on the panel's own controls in the order they are tried (the slot cards come after
    // them), and the controls the pointer's help and highlight follow, in their order.
    std::array<TargetPlace, kCharacterCount + 15> pressPlaces;
    // The evolve row, tried before the rest of the panel.
    std::array<TargetPlace, kEvolveButtons + 2> evolvePlaces;
    std::array<TargetPlace, kCharacterCount + 19> hoverPlaces;
};

constexpr Rect browserCardPlace(int slot) {
    const int c = slot % 2;
    const int r = slot / 2;
    return {40 + 448 * c, 416 + 92 * r, 472 + 448 * c, 498 + 92 * r};
}

constexpr PanelLayout makePanelLayout(bool detailsShown) {
    PanelLayout l;
    l.detailsShown = detailsShown;
    l.height = detailsShown ? kHeightDetails : kHeightCompact;
    const int lift = detailsShown ? 0 : kCompactLift;
    const int h = l.height;

    l.header = {0, 0, kLogicalWidth, 72};
    l.headerRule = {0, 72, kLogicalWidth, 73};
    l.title = {28, 16, 450, 52};
    l.subtitle = {450, 22, 730, 50};
    l.scaleBox = {752, 22, 840, 50};
    l.about = {864, 22, 936, 50}; // on the header's middle line, with the scale box

    l.random = {24, 84, 936, 290};
    // Between the scene (which ends at 236) and the frame, clear of the frame's line at every
    // scale.
    l.randomTitle = {40, 240, 920, 262};
    l.randomHint = {40, 264, 920, 280};
    for (int i = 0; i < kCharacterCount; ++i)
        l.character[i] = {24 + 184 * i, 302, 200 + 184 * i, 336};

    l.pathTitle = {24, 350, 600, 370};
    // The summary gives the row's right part to MORPH; a longer chain ends in an ellipsis (the
    // slot cards name every module).
    l.chainSummary = {24, 376, 444, 404};
    l.morphLabel = {452, 376, 504, 404};
    l.morphA = {506, 376, 520, 404};
    l.morphSlider = {524, 382, 654, 400};
    l.morph = {520, 378, 658, 404};
    l.morphB = {658, 376, 672, 404};
    l.morphTarget = {682, 376, 866, 404};
    l.swap = {876, 379, 936, 403};
    // SYNC in the row's free space between its title and INSPIRATIONS; LEVEL left of it, the
    // same size, so wherever SYNC goes LEVEL goes with it; the tempo note left of both.
    l.sync = {684, 348, 756, 372};
    l.level = {l.sync.left - 8 - l.sync.width(), l.sync.top, l.sync.left - 8, l.sync.bottom};
    l.syncNote = {440, 348, 596, 372};
    l.inspirations = {764, 348, 936, 372};
    l.statusLine = {24, 348, 744, 372};

    l.intensityLabel = {24, 414, 160, 438};
    l.intensitySlider = {170, 416, 712, 438};
    l.intensity = {170, 414, 712, 438};
    l.intensityValue = {730, 414, 804, 438};
    l.details = {824, 414, 936, 440};

    for (int i = 0; i < kEvolveButtons; ++i)
        l.evolve[i] = {24 + 154 * i, 450, 170 + 154 * i, 480};
    l.amountLabel = {650, 450, 760, 480};
    l.amountSlider = {770, 454, 936, 478};
    l.amountArea = {650, 450, 936, 480};

    const int rowHeight = detailsShown ? 60 : 34;
    l.slotsBottom = 868 - lift;
    for (int k = 0; k < kMaxSlots; ++k) {
        SlotCardLayout& s = l.slot[k];
        const int t = 494 + rowHeight * k;
        s.card = {48, t, 936, t + rowHeight - 6};
        // Compact cards have one line: the number sits on it, level with the lock and the name.
        s.number = detailsShown ? Rect{26, t + 10, 44, t + 30} : Rect{26, t + 3, 44, t + 23};
        s.lock = {64, t + 6, 78, t + 20};
        s.name = {92, t + 2, 766, t + 23};
        s.page = {636, t + 3, 800, t + 23};
        s.mute = {810, t + 3, 888, t + 23};
        s.remove = {904, t + 6, 918, t + 20};
        for (int j = 0; j < kSlotColumns; ++j) {
            const int left = 66 + 170 * j;
            const int right = 220 + 170 * j;
            s.column[j] = {left, t + 37, right, t + rowHeight - 10};
            s.label[j] = {left, t + 26, right, t + 38};
            s.readout[j] = {left + 60, t + 26, right, t + 38};
            s.slider[j] = {left, t + 39, right, t + 50};
        }
    }

    const int b0 = 874 - lift;
    const int b1 = 900 - lift;
    PresetBarLayout& bar = l.bar;
    bar.prev = {24, b0, 60, b1};
    bar.name = {66, b0, 510, b1};
    bar.next = {518, b0, 554, b1};
    bar.undo = {566, b0, 598, b1};
    bar.redo = {606, b0, 638, b1};
    bar.save = {650, b0, 730, b1};
    bar.naming = {738, b0, 842, b1};
    bar.del = {850, b0, 936, b1};
    bar.nameText = {76, b0, 500, b1};
    bar.counter = {398, b0, 478, b1};
    bar.listTab = {486, b0 + 1, 509, b1 - 1};
    bar.listGlyph = {488, b0, 509, b1};

    l.footerHelp = {24, h - 20, 600, h - 4};
    l.resizeNote = {640, h - 22, 924, h - 4};
    l.aboutPanel = {120, 150, 840, 470};
    l.aboutTitle = {144, 170, 780, 204};
    l.aboutClose = {796, 158, 828, 186};

    BrowserLayout& b = l.browser;
    b.panel = {24, 344, 936, detailsShown ? 906 : 750};
    b.title = {40, 352, 430, 383};
    b.tab = {624, 356, 752, 386};
    b.pagePrev = {760, 356, 806, 386};
    b.pageNext = {810, 356, 856, 386};
    b.close = {864, 356, 916, 386};
    b.pageLine = {40, 386, 916, 409};
    b.emptyText = {40, 436, 916, 508};
    b.hint = {40, b.panel.bottom - 51, 916, b.panel.bottom - 29};
    b.status = {40, b.panel.bottom - 27, 916, b.panel.bottom - 6};
    b.cardsPerPage = detailsShown ? 8 : 6;
    for (int w = 0; w < kBrowserCardPlaces; ++w) {
        b.card[w] = browserCardPlace(w);
        b.star[w] = {b.card[w].right - 42, b.card[w].top + 7, b.card[w].right - 8, b.card[w].top + 33};
        b.morphTo[w] = {b.card[w].right - 94, b.card[w].bottom - 27, b.card[w].right - 8,
                        b.card[w].bottom - 6};
    }

    int n = 0;
    for (int i = 0; i < kCharacterCount; ++i)
        l.pressPlaces[n++] = {TargetCharacter, i, l.character[i]};
    for (const TargetPlace& place :
         {TargetPlace{TargetSync, -1, l.sync}, TargetPlace{TargetDetails, -1, l.details},
          TargetPlace{TargetLevel, -1, l.level}, TargetPlace{TargetRandom, -1, l.random},
          TargetPlace{TargetPresetName, -1, bar.name}, TargetPlace{TargetSave, -1, bar.save},
          TargetPlace{TargetPresetPrev, -1, bar.prev}, TargetPlace{TargetPresetNext, -1, bar.next},
          TargetPlace{TargetUndo, -1, bar.undo}, TargetPlace{TargetRedo, -1, bar.redo},
          TargetPlace{TargetName, -1, bar.naming}, TargetPlace{TargetDelete, -1, bar.del},
          TargetPlace{TargetIntensity, -1, l.intensity}, TargetPlace{TargetMorph, -1, l.morph},
          TargetPlace{TargetSwap, -1, l.swap}})
        l.pressPlaces[n++] = place;

    n = 0;
    l.evolvePlaces[n++] = {TargetInspirations, -1, l.inspirations};
    l.evolvePlaces[n++] = {TargetAmount, -1, l.amountSlider};
    for (int i = 0; i < kEvolveButtons; ++i)
        l.evolvePlaces[n++] = {TargetEvolve, i, l.evolve[i]};

    n = 0;
    for (int i = 0; i < kCharacterCount; ++i)
        l.hoverPlaces[n++] = {TargetCharacter, i, l.character[i]};
    for (const TargetPlace& place :
         {TargetPlace{TargetAbout, -1, l.about}, TargetPlace{TargetDetails, -1, l.details},
          TargetPlace{TargetRandom, -1, l.random}, TargetPlace{TargetPresetPrev, -1, bar.prev},
          TargetPlace{TargetPresetNext, -1, bar.next}, TargetPlace{TargetSave, -1, bar.save},
          TargetPlace{TargetUndo, -1, bar.undo}, TargetPlace{TargetRedo, -1, bar.redo},
          TargetPlace{TargetName, -1, bar.naming}, TargetPlace{TargetDelete, -1, bar.del},
          TargetPlace{TargetPresetName, -1, bar.name}, TargetPlace{TargetIntensity, -1, l.intensity},
          TargetPlace{TargetSync, -1, l.sync}, TargetPlace{TargetLevel, -1, l.level},
          TargetPlace{TargetScale, -1, l.scaleBox}, TargetPlace{TargetInspirations, -1, l.inspirations},
          TargetPlace{TargetAmount, -1, l.amountArea}, TargetPlace{TargetMorph, -1, l.morph},
          TargetPlace{TargetSwap, -1, l.swap}})
        l.hoverPlaces[n++] = place;
    return l;
}

inline constexpr PanelLayout kDetailsLayout = makePanelLayout(true);
inline constexpr PanelLayout kCompactLayout = makePanelLayout(false);

constexpr const PanelLayout& panelLayout(bool detailsShown) {
    return detailsShown ? kDetailsLayout : kCompactLayout;
}
inline const PanelLayout& panelLayout(const EditorState& state) {
    return panelLayout(state.detailsShown);
}

// The logical unit a device pixel falls in at scale (a scale of 0 or less counts as 1).
Point logicalPoint(int deviceX, int deviceY, double scale);

// A slider's value at x: 0 at its left edge, 1 at its right, unclamped.
constexpr double sliderValueAt(const Rect& slider, int x) {
    return (x - slider.left) / static_cast<double>(slider.width());
}

// What the lookups need beyond the view state: each slot's module type (0 empty) and how many
// cards the browser's page shows.
struct PanelContents {
    std::array<int, kMaxSlots> slotType{};
    int browserCards = 0;
};

// The control at a point: a target and, for one of several, which (character card, evolve
// button, browser card, preset list row, slot card); a slot value's column; the module type of
// a slot card.
struct PanelHit {
    int32_t target = TargetNone;
    int index = -1;
    int column = -1;
    int type = 0;
};

bool isSlotTarget(int32_t target);
// The evolve row and the browser overlay (TargetEvolve ... TargetBrowserBackdrop,
// TargetBrowserMorphTo, TargetInspirations, TargetAmount): presses there leave the name being typed and the
// preset list alone.
bool isBrowserTarget(int32_t target);

// What a press at logical (x, y) reaches, layer by layer from the top: the scale box, then (with
// the about panel closed) the browser overlay and the evolve row, the about panel (any press
// closes it), the ABOUT label, the open preset list, the panel's controls and the slot cards.
PanelHit pressTargetAt(const EditorState& state, const PanelContents& contents, int x, int y);

// The control under the pointer for the help line and the highlight, the overlays left aside.
// While the about panel is open the pointer is on it, except over a character card and the
// controls from ">" to LEVEL in the hover table, which keep their own.
PanelHit hoverTargetAt(const EditorState& state, const PanelContents& contents, int x, int y);

// The slot card control at (x, y): one of the TargetSlot* values (TargetNone over a card's bare
// area or outside the cards), the slot as index, the value column for TargetSlotParam and the
// slot's module type.
PanelHit slotTargetAt(const EditorState& state, const PanelContents& contents, int x, int y);

} // namespace tovik::editor
