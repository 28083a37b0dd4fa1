// The panel layout: every control is reached where it is painted, in both layouts, and the
// controls one lookup tries in turn never cover each other (the first match would hide the
// other there).
#include "EditorFixture.h"

#include "controller/Controller.h"
#include "editor/Panel.h"
#include "editor/PanelLayout.h"
#include "editor/PanelText.h"
#include "model/Catalogue.h"
#include "session/Sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik::test {
namespace {

using namespace editor;

bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

Point centre(const Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A module with a second page of values, so that every slot control is on the card.
int pagedModule() {
    for (int type = 1; type <= kModuleCount; ++type)
        if (findModule(type)->paramCount > 5) return type;
    return 0;
}

struct Place {
    std::string name;
    Rect rect;
    int32_t target;
    int index = -1;
    int column = -1;
};

// Every control of the panel (overlays closed), as the layout names it.
std::vector<Place> controls(const PanelLayout& layout) {
    std::vector<Place> places;
    for (const TargetPlace& p : layout.pressPlaces)
        places.push_back({"press table " + std::to_string(p.target), p.rect, p.target, p.index});
    for (const TargetPlace& p : layout.evolvePlaces)
        places.push_back({"evolve row " + std::to_string(p.target), p.rect, p.target, p.index});
    places.push_back({"scale box", layout.scaleBox, TargetScale});
    places.push_back({"about", layout.about, TargetAbout});
    for (int k = 0; k < kMaxSlots; ++k) {
        const SlotCardLayout& s = layout.slot[k];
        const std::string slot = "slot " + std::to_string(k) + " ";
        places.push_back({slot + "mute", s.mute, TargetSlotMute, k});
        places.push_back({slot + "lock", s.lock, TargetSlotLock, k});
        places.push_back({slot + "remove", s.remove, TargetSlotRemove, k});
        places.push_back({slot + "name", s.name, TargetSlotModule, k});
        if (!layout.detailsShown) continue;
        places.push_back({slot + "page", s.page, TargetSlotPage, k});
        for (int j = 0; j < kSlotColumns; ++j) {
            places.push_back({slot + "column " + std::to_string(j), s.column[j], TargetSlotParam, k, j});
            places.push_back({slot + "slider " + std::to_string(j), s.slider[j], TargetSlotParam, k, j});
        }
    }
    return places;
}

TEST(PanelLayout, EveryControlIsPressedAndHoveredAtItsCentre) {
    const int type = pagedModule();
    ASSERT_NE(type, 0);
    for (const bool details : {true, false}) {
        EditorState state;
        state.detailsShown = details;
        PanelContents contents;
        contents.slotType.fill(type);
        for (const Place& place : controls(panelLayout(details))) {
            SCOPED_TRACE(testing::Message() << "details " << details << ", " << place.name);
            const Point at = centre(place.rect);
            const PanelHit press = pressTargetAt(state, contents, at.x, at.y);
            EXPECT_EQ(press.target, place.target);
            EXPECT_EQ(press.index, place.index);
            EXPECT_EQ(press.column, place.column);
            // The evolve buttons have a hover of their own (evolveHover).
            const PanelHit hover = hoverTargetAt(state, contents, at.x, at.y);
            EXPECT_EQ(hover.target, place.target == TargetEvolve ? TargetNone : place.target);
        }
    }
}

TEST(PanelLayout, ControlsOfOneLookupDoNotCoverEachOther) {
    for (const bool details : {true, false}) {
        const PanelLayout& layout = panelLayout(details);
        const Rect panel{0, 0, kLogicalWidth, layout.height};
        // The panel's own controls, the slot cards as wholes.
        std::vector<Place> flat;
        for (const Place& place : controls(layout))
            if (!isSlotTarget(place.target)) flat.push_back(place);
        for (int k = 0; k < kMaxSlots; ++k)
            flat.push_back({"slot card " + std::to_string(k), layout.slot[k].card, TargetNone, k});
        for (std::size_t a = 0; a < flat.size(); ++a) {
            EXPECT_TRUE(inside(flat[a].rect, panel)) << details << " " << flat[a].name;
            for (std::size_t b = a + 1; b < flat.size(); ++b)
                EXPECT_FALSE(overlap(flat[a].rect, flat[b].rect))
                    << "details " << details << ": " << flat[a].name << " and " << flat[b].name;
        }
        // On a card: its controls lie on it, apart from each other, except the page switch, which
        // takes the right end of the name strip.
        for (int k = 0; k < kMaxSlots; ++k) {
            const SlotCardLayout& s = layout.slot[k];
            std::vector<Rect> onCard = {s.mute, s.lock, s.remove, s.page, s.name};
            if (details) onCard.insert(onCard.end(), s.column.begin(), s.column.end());
            for (std::size_t a = 0; a < onCard.size(); ++a) {
                EXPECT_TRUE(inside(onCard[a], s.card)) << "details " << details << " slot " << k << " #" << a;
                for (std::size_t b = a + 1; b < onCard.size(); ++b)
                    if (!(onCard[a] == s.page && onCard[b] == s.name)) {
                        EXPECT_FALSE(overlap(onCard[a], onCard[b]))
                            << "details " << details << " slot " << k << " #" << a << " #" << b;
                    }
            }
        }
        // The browser's cards of a page fit its overlay above the two lines at its foot; a star
        // lies on its card.
        const BrowserLayout& browser = layout.browser;
        for (int w = 0; w < browser.cardsPerPage; ++w) {
            EXPECT_TRUE(inside(browser.card[w], browser.panel)) << details << " card " << w;
            EXPECT_LE(browser.card[w].bottom, browser.hint.top) << details << " card " << w;
            EXPECT_TRUE(inside(browser.star[w], browser.card[w])) << details << " star " << w;
            EXPECT_TRUE(inside(browser.morphTo[w], browser.card[w])) << details << " MORPH TO " << w;
            EXPECT_FALSE(overlap(browser.morphTo[w], browser.star[w])) << details << " MORPH TO " << w;
            for (int v = w + 1; v < browser.cardsPerPage; ++v)
                EXPECT_FALSE(overlap(browser.card[w], browser.card[v])) << details << " cards " << w << v;
        }
    }
}

// MORPH's row shares the chain summary's line: its pieces (and the summary) lie apart from each
// other and from the switches above and INTENSITY below, and the slider's handle, at either end,
// stays between "A" and "B".
TEST(PanelLayout, MorphRowPiecesLieApart) {
    for (const bool details : {true, false}) {
        const PanelLayout& l = panelLayout(details);
        const std::vector<std::pair<std::string, Rect>> pieces = {
            {"summary", l.chainSummary},
            {"label", l.morphLabel},
            {"A", l.morphA},
            {"slider", l.morph},
            {"B", l.morphB},
            {"target", l.morphTarget},
            {"SWAP", l.swap},
            {"LEVEL", l.level},
            {"SYNC", l.sync},
            {"INSPIRATIONS", l.inspirations},
            {"tempo note", l.syncNote},
            {"path title", l.pathTitle},
            {"INTENSITY", l.intensity},
            {"INTENSITY label", l.intensityLabel},
            {"DETAILS", l.details},
        };
        for (std::size_t a = 0; a < pieces.size(); ++a)
            for (std::size_t b = a + 1; b < pieces.size(); ++b) {
                // The title line's own pieces were laid out together before MORPH came.
                if (a >= 7 && b >= 7) continue;
                EXPECT_FALSE(overlap(pieces[a].second, pieces[b].second))
                    << "details " << details << ": " << pieces[a].first << " and " << pieces[b].first;
            }
        EXPECT_TRUE(inside(l.morphSlider, l.morph)) << "the press strip holds the painted slider";
        // The handle is 2 units either side of its place.
        EXPECT_GE(l.morphSlider.left - 2, l.morphA.right);
        EXPECT_LE(l.morphSlider.right + 2, l.morphB.left);
    }
}

// The label of each control, found in what the panel paints, sits where a press reaches that
// control: the painting and the lookups read one table.
TEST(PanelLayout, APressOnAPaintedLabelReachesItsControl) {
    struct Label {
        std::string text;
        int32_t target;
        int index = -1; // -1: any
    };
    std::vector<Label> labels = {
        {"<", TargetPresetPrev},
        {">", TargetPresetNext},
        {kUndoGlyph, TargetUndo},
        {kRedoGlyph, TargetRedo},
        {"SAVE AS", TargetSave},
        {"NAME", TargetName},
        {"DEL", TargetDelete},
        {"SYNC", TargetSync},
        {"LEVEL", TargetLevel},
        {"SWAP", TargetSwap},
        {"ABOUT", TargetAbout},
        {"R A N D O M", TargetRandom},
        {scaleText(1.0), TargetScale},
        {"ACTIVE", TargetSlotMute},
        {"EMPTY", TargetSlotMute},
        {"PARAMS  1/2 >", TargetSlotPage},
        {"+  ADD AN EFFECT", TargetSlotModule},
    };
    for (int i = 0; i < kCharacterCount; ++i)
        labels.push_back({std::string(characterName(i)).substr(0, 31), TargetCharacter, i});
    for (int i = 0; i < kEvolveButtons; ++i)
        labels.push_back({soundOriginLabel(static_cast<uint32_t>(i + 1)), TargetEvolve, i});

    for (const bool details : {true, false}) {
        EditorFixture f;
        const int type = pagedModule();
        // One module and empty slots after it, whatever the fixture's random sound held.
        ASSERT_TRUE(applyModuleCommand(*f.controller, 0, kCommandFirstModule + type));
        for (int k = kMaxSlots - 1; k >= 1; --k)
            ASSERT_TRUE(applyModuleCommand(*f.controller, k, kCommandEmptySlot));
        f.state.detailsShown = details;
        refreshSnapshot(f.state, f.controller.get());
        RecordingCanvas canvas;
        paintPanel(canvas, f.state, f.controller.get());
        PanelContents contents;
        for (int k = 0; k < f.controller->chain.count; ++k)
            contents.slotType[static_cast<std::size_t>(k)] = f.controller->chain.slots[k].type;

        std::vector<Label> all = labels;
        all.push_back({moduleName(type), TargetSlotModule, 0});
        all.push_back({details ? "DETAILS  -" : "DETAILS  +", TargetDetails});
        all.push_back({f.state.snapshot.shownPresetName, TargetPresetName});
        for (const Label& label : all) {
            if (!details && label.target == TargetSlotPage) continue; // no values, no pages
            int found = 0;
            for (const RecordingCanvas::Text& text : canvas.texts) {
                // The chain summary repeats a module's name; it is no control.
                if (text.text != label.text || text.rect == panelLayout(details).chainSummary) continue;
                ++found;
                const Point at = centre(text.rect);
                const PanelHit hit = pressTargetAt(f.state, contents, at.x, at.y);
                EXPECT_EQ(hit.target, label.target) << "details " << details << ": " << label.text;
                if (label.index >= 0) {
                    EXPECT_EQ(hit.index, label.index) << details << ": " << label.text;
                }
            }
            EXPECT_GT(found, 0) << "details " << details << ": " << label.text << " is not painted";
        }
    }
}

} // namespace
} // namespace tovik::test
