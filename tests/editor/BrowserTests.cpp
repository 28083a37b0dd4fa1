// The evolve row and the inspirations overlay: what they draw and what a click on them does.

#include "EditorFixture.h"

#include "editor/Browser.h"
#include "editor/Drawing.h"

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::editor;
using namespace tovik::test;

namespace {

// Rerolls until the history holds exactly the wanted number of entries; the loop is capped at 200
// rerolls so it ends even if rerolls stop adding entries, and the assertion then reports the
// shortfall.
void fillHistory(Controller& controller, std::size_t entries) {
    for (int i = 0; i < 200 && controller.history.size() < entries; ++i)
        controller.rerollSound();
    ASSERT_EQ(controller.history.size(), entries);
}

// Paints the evolve row and then the inspirations overlay into one fresh recording, so a find can
// hit text from either; painting may also move state.browserPage back into range, as the page test
// below relies on.
RecordingCanvas paint(EditorFixture& f) {
    RecordingCanvas canvas;
    paintEvolveRow(canvas, f.state, f.controller.get());
    paintBrowser(canvas, f.state, f.controller.get());
    return canvas;
}

// Every card's first line begins either with "ROOT    " or with "FROM #", so the sum of the two
// counts is the number of cards drawn.
int cardsShown(const RecordingCanvas& canvas) {
    return canvas.count("ROOT    ") + canvas.count("FROM #");
}

} // namespace

// Twenty sounds split into pages of eight cards with details shown and six without: 8 + 8 + 4
// gives three pages with four on the last, and 6 + 6 + 6 + 2 gives four pages with two on the
// last.
TEST(BrowserPages, CardsPerPageFollowTheLayout) {
    struct Case {
        bool details;
        const char* firstLine;
        int lastPageCards;
        const char* lastLine;
    };
    const Case cases[] = {
        {true, "Page 1 / 3  |  20 / 48 sounds", 4, "Page 3 / 3  |  20 / 48 sounds"},
        {false, "Page 1 / 4  |  20 / 48 sounds", 2, "Page 4 / 4  |  20 / 48 sounds"},
    };
    for (const Case& c : cases) {
        EditorFixture f;
        fillHistory(*f.controller, 20);
        f.state.detailsShown = c.details;
        f.state.browserOpen = true;
        RecordingCanvas first = paint(f);
        ASSERT_NE(first.find(c.firstLine), nullptr);
        EXPECT_EQ(cardsShown(first), c.details ? 8 : 6);
        // Five presses are more than the two or three that reaching the last page needs, so this
        // also checks that extra presses stay on the last page.
        for (int i = 0; i < 5; ++i)
            f.click(830, 370); // ">" stops at the last page
        RecordingCanvas last = paint(f);
        EXPECT_NE(last.find(c.lastLine), nullptr);
        EXPECT_EQ(cardsShown(last), c.lastPageCards);
        f.click(780, 370); // "<"
        f.input.wheel(1);  // the wheel pages back as well
        // Pages count from zero here: with details the last page is index 2, "<" gives 1 and the
        // wheel back gives 0, which is 3 − 3; the wheel forward then returns to 1.
        EXPECT_EQ(f.state.browserPage, (c.details ? 3 : 4) - 3);
        f.input.wheel(-1);
        EXPECT_EQ(f.state.browserPage, (c.details ? 3 : 4) - 2);
    }
}

// Twenty sounds make three pages in the default layout, so painting pulls an index of 7 down to 2,
// the last page, and a negative index up to 0.
TEST(BrowserPages, PaintingKeepsThePageWithinAShrunkenList) {
    EditorFixture f;
    fillHistory(*f.controller, 20);
    f.state.browserOpen = true;
    f.state.browserPage = 7;
    paint(f);
    EXPECT_EQ(f.state.browserPage, 2);
    f.state.browserPage = -3;
    paint(f);
    EXPECT_EQ(f.state.browserPage, 0);
}

TEST(BrowserFavourites, EmptyTabSaysHowToKeepASound) {
    EditorFixture f;
    fillHistory(*f.controller, 5);
    f.state.browserOpen = true;
    f.click(680, 370); // tab
    // With nothing starred the favourites tab draws no cards, yet its counter still reads one page
    // and still counts all five sounds kept.
    EXPECT_TRUE(f.state.browserFavourites);
    RecordingCanvas canvas = paint(f);
    EXPECT_NE(canvas.find("No favourites yet. Use the star on a sound card to keep it."), nullptr);
    EXPECT_NE(canvas.find("Page 1 / 1  |  5 / 48 sounds"), nullptr);
    EXPECT_NE(canvas.find("FAVOURITES"), nullptr);
    EXPECT_EQ(cardsShown(canvas), 0);
}

TEST(BrowserCards, NewestFirstAndTheAuditionedCardIsMarked) {
    EditorFixture f;
    fillHistory(*f.controller, 6);
    f.state.browserOpen = true;
    // Held by value, so later changes to the history leave this copy as it was.
    const HistoryEntry newest = f.controller->history.back();
    RecordingCanvas before = paint(f);
    char id[16];
    // The id is written with three digits and two trailing spaces, so id 7 becomes "#007  ";
    // sixteen bytes hold that form for any 32-bit id.
    std::snprintf(id, sizeof id, "#%03u  ", newest.id);
    const RecordingCanvas::Text* line1 = before.find(id);
    ASSERT_NE(line1, nullptr);
    // The newest sound's id line sits six pixels below the top of card 0, the first card shown.
    EXPECT_EQ(line1->rect.top, browserCardRect(0).top + 6);

    // With six entries shown newest first, card 1 is history index 4, the second newest.
    const uint32_t second = f.controller->history[4].id;
    f.click(600, 470); // card 1: the second newest
    EXPECT_EQ(f.controller->currentSoundId, second);
    EXPECT_EQ(f.state.statusMessage,
              "Auditioning this sound. CLOSE keeps it; Undo returns to the previous sound.");
    ASSERT_TRUE(f.state.browserOpen);

    RecordingCanvas after = paint(f);
    ASSERT_EQ(after.count("    AUDITIONING"), 1);
    // The card's position is looked up again after the audition instead of assuming it is still 1;
    // browserList gives history indices in the order the cards are drawn.
    const std::vector<int> list = browserList(f.state, f.controller.get());
    int shownAt = -1;
    for (int w = 0; w < static_cast<int>(list.size()); ++w)
        if (f.controller->history[static_cast<std::size_t>(list[static_cast<std::size_t>(w)])].id == second)
            shownAt = w;
    ASSERT_GE(shownAt, 0);
    const Rect card = browserCardRect(shownAt);
    // The card playing has no MORPH TO: its line takes the card's width.
    EXPECT_EQ(after.find("    AUDITIONING")->rect,
              (Rect{card.left + 12, card.top + 57, card.right - 12, card.bottom - 4}));
    // historyEntryAt takes the same history index browserList returned; that sound's character
    // picks the dark colour the card is filled with.
    const int character =
        f.controller->historyEntryAt(list[static_cast<std::size_t>(shownAt)])->sound.character;
    ASSERT_NE(after.fillOf(card), nullptr);
    EXPECT_EQ(after.fillOf(card)->colour, characterDark(character));
}

TEST(BrowserCards, StarTogglesWithoutAuditioningAndTheSeventeenthIsRefused) {
    EditorFixture f;
    fillHistory(*f.controller, 20);
    f.state.browserOpen = true;
    const uint32_t current = f.controller->currentSoundId;
    f.click(440, 430); // star of card 0
    // The star click changes only the favourite flag of the newest entry, shown as card 0; the
    // sound playing stays the same.
    EXPECT_TRUE(f.controller->history.back().favourite);
    EXPECT_EQ(f.controller->currentSoundId, current);
    EXPECT_EQ(f.state.statusMessage, "Favourite updated.");
    // Every card has its star icon, no star text; only the favourite's star is filled.
    const RecordingCanvas starred = paint(f);
    // One star polygon per card drawn, and exactly one of them filled.
    EXPECT_EQ(starred.polygons, cardsShown(starred));
    EXPECT_EQ(starred.filledPolygons, 1);
    EXPECT_EQ(starred.find("[*]"), nullptr);
    EXPECT_EQ(starred.find("[+]"), nullptr);

    // With the newest already starred, these fifteen make sixteen favourites; history[18], the
    // second newest shown as card 1, is then refused because sixteen are kept.
    for (std::size_t i = 0; i < 15; ++i)
        f.controller->history[i].favourite = true;
    f.click(888, 430); // star of card 1: would be the seventeenth
    EXPECT_FALSE(f.controller->history[18].favourite);
    EXPECT_EQ(f.state.statusMessage, "16 favourites kept. Unstar one to make room.");
}

TEST(BrowserOpen, EditsBeforeOpeningBecomeACapturedCard) {
    EditorFixture f;
    fillHistory(*f.controller, 3);
    f.controller->editParameter(kParamMix, 0.25);
    // An edit not yet in the history is stored as a captured-edits entry when the overlay opens,
    // and it becomes the newest card at the top.
    f.click(800, 360); // INSPIRATIONS
    ASSERT_TRUE(f.state.browserOpen);
    EXPECT_EQ(f.controller->history.back().origin, SoundOrigin::CapturedEdits);
    RecordingCanvas canvas = paint(f);
    const RecordingCanvas::Text* top = canvas.find("CAPTURED EDITS");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->rect.top, browserCardRect(0).top + 6);
}

TEST(BrowserOpen, ClosingAndWhatTheOverlayLetsThrough) {
    EditorFixture f;
    fillHistory(*f.controller, 2);
    f.state.browserOpen = true;
    f.controller->currentPresetName.clear();

    // The overlay takes clicks on the panel under it, while clicks on the controls above it still
    // act.
    f.click(890, 880); // DEL under the overlay: swallowed
    EXPECT_TRUE(f.state.browserOpen);
    const uint32_t seed = f.controller->currentSeed;
    f.click(400, 200); // RANDOM above it still works
    EXPECT_NE(f.controller->currentSeed, seed);
    EXPECT_TRUE(f.state.browserOpen);

    // A click beside the overlay, CLOSE and Escape each close it; keyDown reports Escape as
    // handled.
    f.click(10, 500); // beside it
    EXPECT_FALSE(f.state.browserOpen);
    f.state.browserOpen = true;
    f.click(880, 370); // CLOSE
    EXPECT_FALSE(f.state.browserOpen);
    f.state.browserOpen = true;
    EXPECT_TRUE(f.input.keyDown(Key::Escape, false, false));
    EXPECT_FALSE(f.state.browserOpen);
}

TEST(EvolveRow, AmountDragAndEvolveMessages) {
    EditorFixture f;
    // Pressing the amount control starts a drag; moving to x 1000 and then x 700 goes past either
    // end, so the amount clamps to 1.0 and then 0.0.
    f.input.buttonDown(800, 460);
    EXPECT_EQ(f.state.dragTarget, TargetAmount);
    f.input.pointerMove(1000, 460);
    EXPECT_FLOAT_EQ(f.controller->evolveAmount, 1.0f);
    EXPECT_NE(paint(f).find("AMOUNT 100%"), nullptr);
    f.input.pointerMove(700, 460);
    EXPECT_FLOAT_EQ(f.controller->evolveAmount, 0.0f);
    f.input.buttonUp();
    EXPECT_EQ(f.state.dragTarget, TargetNone);

    const std::size_t entries = f.controller->history.size();
    // At 0 % no evolve can change the sound, so only the message appears and no history entry is
    // added.
    f.click(100, 460); // MORE RHYTHM at 0 %
    EXPECT_EQ(f.state.statusMessage, "No change available. Enable an unlocked module, or increase Amount.");
    EXPECT_EQ(f.controller->history.size(), entries);

    f.controller->setEvolveAmount(0.8);
    f.state.browserPage = 2;
    f.click(400, 460); // SOFTER
    // Even at 80 % an evolve may find nothing to change, so the expected message follows whether
    // the history grew; either way the browser returns to its first page.
    const bool changed = f.controller->history.size() > entries;
    EXPECT_EQ(f.state.statusMessage,
              changed ? "SOFTER  /  locks and mute kept"
                      : "No change available. Enable an unlocked module, or increase Amount.");
    EXPECT_EQ(f.state.browserPage, 0);
    RecordingCanvas canvas = paint(f);
    // The status message is drawn, so the painted text holds the same string.
    EXPECT_NE(canvas.find(f.state.statusMessage), nullptr);
}

// With no controller, clicks and painting fall back to defaults: the amount reads 45 %, there are
// no inspirations, and the overlay still opens on a single empty page.
TEST(EvolveRow, WithoutAControllerTheRowStillAnswers) {
    EditorState state;
    FakeView view(state);
    Input input(state, nullptr, view);
    input.buttonDown(100, 460);
    EXPECT_EQ(state.statusMessage, "No change available. Enable an unlocked module, or increase Amount.");
    RecordingCanvas canvas;
    paintEvolveRow(canvas, state, nullptr);
    EXPECT_NE(canvas.find("AMOUNT 45%"), nullptr);
    EXPECT_NE(canvas.find("INSPIRATIONS  0"), nullptr);
    input.buttonDown(800, 360);
    EXPECT_TRUE(state.browserOpen);
    // Painted onto the canvas that already holds the row, so find searches both.
    paintBrowser(canvas, state, nullptr);
    EXPECT_NE(canvas.find("Page 1 / 1  |  0 / 48 sounds"), nullptr);
}
