/*
 * Paints the evolve row and the inspirations browser overlay, and handles presses on their
 * targets. It works from the shared EditorState and a SoundSession that may be null. browserList
 * turns the session's history into the positions the browser lists. Painting, page counting and
 * the press lookup all pick a card's entry with the same page × cardsPerPage + card arithmetic, so
 * they agree on which entry a card slot holds. Each handled press changes state or calls the
 * session and may set a status message, then refreshes the snapshot and invalidates the host view.
 */
#include "editor/Browser.h"

#include "editor/Drawing.h"
#include "editor/Panel.h"
#include "editor/PanelLayout.h"
#include "editor/StatusMessage.h"
#include "editor/ViewHost.h"
#include "model/Catalogue.h"
#include "presets/ProgramSound.h"
#include "session/SoundSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tovik::editor {

namespace {

constexpr Rgb kStarColour{255, 208, 112};

// Shown when an evolve press reports no change, which includes having no session at all.
const char* const kNoChange = "No change available. Enable an unlocked module, or increase Amount.";

// Evolve button i is labelled as origin i + 1, so button 0 carries origin 1's label; the
// TargetEvolve press casts the same index to EvolveKind.
const char* evolveLabel(int i) {
    return soundOriginLabel(static_cast<uint32_t>(i + 1));
}

// The snapshot is recopied from the session before the repaint is requested, so the next paint
// reads current values.
void refresh(EditorState& state, SoundSession* session, ViewHost& host) {
    refreshSnapshot(state, session);
    host.invalidate();
}

// The chain a history entry's slots make: types as stored (truncated), up to the last one in use.
Chain entryChain(const Sound& sound) {
    Chain chain{};
    for (int i = 0; i < kMaxSlots; ++i) {
        const float stored = sound.slots[i].type;
        // Only stored types from 1 up to below 18 count, and anything else, NaN included, reads as
        // an empty slot; 3.7 becomes 3 before clampModuleType.
        const int type = stored >= 1.0f && stored < 18.0f ? clampModuleType(static_cast<int>(stored)) : 0;
        chain.slots[i].type = type;
        std::copy(std::begin(sound.slots[i].values), std::end(sound.slots[i].values), chain.slots[i].values);
        // count ends one past the last occupied slot, so empty slots before it stay in the chain
        // as type 0: types 0,5,0,2,0,0 give count 4.
        if (type != 0) chain.count = i + 1;
    }
    return chain;
}

bool isMorphTarget(const MorphTarget* target, const Sound& sound) {
    // A null target, or a different seed or character, never matches; only after these checks are
    // the chains compared.
    if (target == nullptr || target->seed != sound.seed || target->character != sound.character) return false;
    // The comparison uses programSound's chain, not entryChain's, and every value in each slot up
    // to count is compared with ==.
    const Chain chain = programSound(sound).chain;
    if (chain.count != target->chain.count) return false;
    for (int i = 0; i < chain.count; ++i) {
        const Slot& a = chain.slots[i];
        const Slot& b = target->chain.slots[i];
        if (a.type != b.type || !std::equal(std::begin(a.values), std::end(a.values), std::begin(b.values)))
            return false;
    }
    return true;
}

// snprintf cuts any text longer than 511 bytes; the buffer is then copied out as a std::string.
std::string format(const char* pattern, auto... args) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

} // namespace

Rect browserCardRect(int slot) {
    return browserCardPlace(slot);
}

std::vector<int> browserList(const EditorState& state, const SoundSession* session) {
    std::vector<int> list;
    // No session lists nothing, which paintBrowser shows as the empty text and browserPageCount
    // counts as one page.
    if (session == nullptr) return list;
    // Walks from the highest history position down to 0; on the favourites tab it keeps only the
    // starred entries.
    for (int i = session->historySize() - 1; i >= 0; --i)
        if (!state.browserFavourites || session->historyEntryAt(i)->favourite) list.push_back(i);
    return list;
}

int browserCardsPerPage(const EditorState& state) {
    return panelLayout(state).browser.cardsPerPage;
}

int browserPageCount(const EditorState& state, const SoundSession* session) {
    const int n = static_cast<int>(browserList(state, session).size());
    const int per = browserCardsPerPage(state);
    // Ceiling division with a floor of one page: 13 entries at 6 per page give (13 + 5) / 6 = 3,
    // and none give 1, so pages - 1 is never negative.
    return std::max(1, (n + per - 1) / per);
}

int browserCardAt(const EditorState& state, int x, int y) {
    const BrowserLayout& browser = panelLayout(state).browser;
    // Returns -1 only when the point is on no card of the current layout; a card slot counts
    // whether or not it shows an entry.
    for (int w = 0; w < browser.cardsPerPage; ++w)
        if (browser.card[w].contains(x, y)) return w;
    return -1;
}

// ---- Painting ----

void paintEvolveRow(Canvas& canvas, EditorState& state, const SoundSession* session) {
    // Without a session the row still paints, with character 1's colours and an amount of 0.45.
    const int character = session != nullptr ? session->currentCharacter() : 1;
    const Rgb accent = characterAccent(character);
    const Rgb dark = characterDark(character);
    const PanelLayout& layout = panelLayout(state);
    for (int i = 0; i < kEvolveButtons; ++i) {
        const bool hovered = state.evolveHover == i;
        const Rect& button = layout.evolve[i];
        fillBox(canvas, button, hovered ? palette::CardHover : palette::CardFill);
        outlineBox(canvas, button, hovered ? accent : palette::Outline);
        canvas.text(button, evolveLabel(i), Font::Normal, accent, TextPlace::Centre);
    }
    const double amount = session != nullptr ? session->currentEvolveAmount() : 0.45;
    // Rounded to a whole percent: 0.456 shows as 46%.
    canvas.text(layout.amountLabel, format("AMOUNT %d%%", static_cast<int>(std::lround(amount * 100.0))),
                Font::Small, palette::TextDim, TextPlace::Centre);
    drawSlider(canvas, layout.amountSlider, amount, state.dragTarget == TargetAmount, accent);

    fillBox(canvas, layout.inspirations, dark);
    outlineBox(canvas, layout.inspirations, palette::Outline);
    const int entries = session != nullptr ? session->historySize() : 0;
    canvas.text(layout.inspirations, format("INSPIRATIONS  %d", entries), Font::Small, accent,
                TextPlace::Centre);

    // The status line is filled and drawn only while a message is set.
    if (!state.statusMessage.empty()) {
        fillBox(canvas, layout.statusLine, palette::Background);
        canvas.text(layout.statusLine, state.statusMessage, Font::Small, palette::TextDim,
                    TextPlace::LeftEllipsis);
    }
}

void paintBrowser(Canvas& canvas, EditorState& state, const SoundSession* session) {
    if (!state.browserOpen) return;
    const BrowserLayout& layout = panelLayout(state).browser;
    const Rect& panel = layout.panel;
    fillBox(canvas, panel, palette::HeaderFill);
    outlineBox(canvas, panel, palette::Outline);
    canvas.text(layout.title, "INSPIRATIONS", Font::Large, palette::TextBright, TextPlace::Left);

    fillBox(canvas, layout.tab, state.browserFavourites ? palette::CardHover : palette::CardFill);
    fillBox(canvas, layout.pagePrev, palette::CardFill);
    fillBox(canvas, layout.pageNext, palette::CardFill);
    fillBox(canvas, layout.close, palette::CardFill);
    canvas.text(layout.tab, state.browserFavourites ? "FAVOURITES" : "ALL SOUNDS", Font::Normal,
                palette::TextBright, TextPlace::Centre);
    canvas.text(layout.pagePrev, "<", Font::Normal, palette::TextBright, TextPlace::Centre);
    canvas.text(layout.pageNext, ">", Font::Normal, palette::TextBright, TextPlace::Centre);
    canvas.text(layout.close, "CLOSE", Font::Normal, palette::TextBright, TextPlace::Centre);

    const std::vector<int> list = browserList(state, session);
    const int per = browserCardsPerPage(state);
    const int pages = browserPageCount(state, session);
    // Clamped on the shared state because the list can shrink between paints, for example after
    // unstarring on the favourites tab, which would leave the stored page past the last one.
    state.browserPage = std::clamp(state.browserPage, 0, pages - 1);
    const int entries = session != nullptr ? session->historySize() : 0;
    // The counts shown are the whole history against kHistoryLimit, not the length of the filtered
    // list.
    canvas.text(layout.pageLine,
                format("Click a card to audition.  Page %d / %d  |  %d / %d sounds", state.browserPage + 1,
                       pages, entries, kHistoryLimit),
                Font::Small, palette::TextDim, TextPlace::Left);

    for (int w = 0; w < per; ++w) {
        // Card w on page p shows list element p × per + w, so page 1 with 6 per page puts element
        // 8 on card 2; the loop stops at the first slot past the list's end.
        const std::size_t element = static_cast<std::size_t>(state.browserPage * per + w);
        if (element >= list.size()) break;
        // session is non-null here, because a null session gives an empty list, which ends the
        // loop before this line.
        const HistoryEntry* e = session->historyEntryAt(list[element]);
        if (e == nullptr) continue;
        const Rgb accent = characterAccent(e->sound.character);
        const Rgb dark = characterDark(e->sound.character);
        // The card whose id matches the session's current entry gets the dark tint, an accent
        // outline and no MORPH TO button.
        const bool current = e->id == session->currentEntryId();
        const Rect& card = layout.card[w];

        fillBox(canvas, card, current ? dark : palette::CardFill);
        outlineBox(canvas, card, current || state.browserHover == w ? accent : palette::Outline);
        // The id is zero-padded to three digits, so id 7 shows as #007, and the title ends 48
        // units before the card's right edge.
        canvas.text({card.left + 12, card.top + 6, card.right - 48, card.top + 28},
                    format("#%03u  %s", e->id, soundOriginLabel(static_cast<uint32_t>(e->origin))),
                    Font::Normal, accent, TextPlace::LeftEllipsis);
        drawStar(canvas, layout.star[w], e->favourite, e->favourite ? kStarColour : palette::TextDim);
        char summary[256];
        // The summary comes from the stored slots through entryChain and is bounded by the
        // 256-byte buffer passed to chainSummary.
        chainSummary(entryChain(e->sound), summary, sizeof summary);
        canvas.text({card.left + 12, card.top + 32, card.right - 12, card.top + 52}, summary, Font::Small,
                    palette::TextBright, TextPlace::LeftEllipsis);
        const char* auditioning = current ? "    AUDITIONING" : "";
        // A parentId of 0 marks an entry with no parent, shown as ROOT.
        const std::string from =
            e->parentId != 0
                ? format("FROM #%03u    %s%s", e->parentId, characterName(e->sound.character), auditioning)
                : format("ROOT    %s%s", characterName(e->sound.character), auditioning);
        // The sound playing is no target for itself: its card has no MORPH TO.
        const Rect& morphTo = layout.morphTo[w];
        // On the current card this text runs to the card's right margin; on the others it stops 8
        // units before the MORPH TO button.
        canvas.text(
            {card.left + 12, card.top + 57, current ? card.right - 12 : morphTo.left - 8, card.bottom - 4},
            from, Font::Small, current ? palette::TextOnTint : palette::TextDim, TextPlace::LeftEllipsis);
        if (current) continue;
        // The entry MORPH moves towards says so on its button.
        const bool isTarget = isMorphTarget(session->morphTarget(), e->sound);
        fillBox(canvas, morphTo, isTarget ? dark : palette::CardFill);
        outlineBox(canvas, morphTo, isTarget ? accent : palette::Outline);
        canvas.text(morphTo, isTarget ? "TARGET" : "MORPH TO", Font::Small,
                    isTarget ? accent : palette::TextDim, TextPlace::Centre);
    }

    if (list.empty())
        canvas.text(layout.emptyText, "No favourites yet. Use the star on a sound card to keep it.",
                    Font::Normal, palette::TextDim, TextPlace::Centre);

    canvas.text(layout.hint, "Return to any sound, then evolve it to start a new branch.", Font::Normal,
                palette::TextDim, TextPlace::Left);
    // A status message, when one is set, replaces the standing line about the limits.
    canvas.text(layout.status,
                state.statusMessage.empty() ? "Up to 48 sounds and 16 favourites. Saved with this project."
                                            : state.statusMessage,
                Font::Normal, palette::TextDim, TextPlace::LeftEllipsis);
}

// ---- Clicks ----

namespace {

// The history entry the browser's card shows on its page (the lookup offers only cards that
// show one).
const HistoryEntry* shownEntry(const EditorState& state, SoundSession* session, int card) {
    // The list is built the same way paintBrowser builds it, so a card index maps to the entry
    // painted on that card.
    const std::vector<int> list = browserList(state, session);
    const std::size_t element =
        static_cast<std::size_t>(state.browserPage * browserCardsPerPage(state) + card);
    // Returns null for a card past the list's end or when there is no session; every caller then
    // treats the press as handled and changes nothing.
    if (session == nullptr || element >= list.size()) return nullptr;
    return session->historyEntryAt(list[element]);
}

} // namespace

bool browserPress(EditorState& state, SoundSession* session, ViewHost& host, const PanelHit& hit, int x) {
    // Every handled case returns true so the caller stops looking; only targets not listed here
    // give false.
    switch (hit.target) {
    case TargetBrowserClose:
        state.browserOpen = false;
        refresh(state, session, host);
        return true;
    case TargetBrowserTab:
        state.browserFavourites = !state.browserFavourites;
        // The tab changes the list, so the page returns to 0 rather than pointing past the end of
        // the new list.
        state.browserPage = 0;
        refresh(state, session, host);
        return true;
    case TargetBrowserPagePrev:
    case TargetBrowserPageNext: {
        const int pages = browserPageCount(state, session);
        const int step = hit.target == TargetBrowserPageNext ? 1 : -1;
        // Clamped at both ends: < on page 0 and > on the last page leave the page as it is but
        // still repaint.
        state.browserPage = std::clamp(state.browserPage + step, 0, pages - 1);
        refresh(state, session, host);
        return true;
    }
    case TargetBrowserStar: {
        const HistoryEntry* e = shownEntry(state, session, hit.index);
        if (e == nullptr) return true;
        const uint32_t id = e->id;
        showStatus(state, session,
                   session->toggleFavourite(id) ? "Favourite updated."
                                                : "16 favourites kept. Unstar one to make room.");
        refresh(state, session, host);
        return true;
    }
    case TargetBrowserCard: {
        const HistoryEntry* e = shownEntry(state, session, hit.index);
        if (e == nullptr) return true;
        const uint32_t id = e->id;
        session->auditionSound(id);
        showStatus(state, session,
                   "Auditioning this sound. CLOSE keeps it; Undo returns to the previous sound.");
        refresh(state, session, host);
        return true;
    }
    case TargetBrowserMorphTo: {
        const HistoryEntry* e = shownEntry(state, session, hit.index);
        if (e == nullptr) return true;
        const uint32_t id = e->id;
        // The playing sound's card shows no MORPH TO: a press there is one on the card.
        if (id == session->currentEntryId())
            return browserPress(state, session, host, {TargetBrowserCard, hit.index}, x);
        showStatus(state, session,
                   session->morphTo(id) ? "MORPH now moves towards this sound (B)." : "No such sound.");
        refresh(state, session, host);
        return true;
    }
    case TargetBrowserBackdrop:
        // Consumed without any change of state or repaint.
        return true;
    case TargetInspirations:
        // captureEdits runs only on opening, before the flag flips; closing through this button
        // calls nothing on the session.
        if (!state.browserOpen && session != nullptr) session->captureEdits();
        state.browserOpen = !state.browserOpen;
        // Toggling the browser also closes the preset list and ends any name editing.
        state.presetListOpen = false;
        state.nameEditing = false;
        state.browserPage = 0;
        refresh(state, session, host);
        return true;
    case TargetAmount:
        state.dragTarget = TargetAmount;
        // The press both starts the drag and sets the amount from the pointer's x, so a click
        // without any movement still moves the slider.
        if (session != nullptr) session->setEvolveAmount(sliderValueAt(panelLayout(state).amountSlider, x));
        refresh(state, session, host);
        return true;
    case TargetEvolve: {
        const int i = hit.index;
        // Without a session, changed stays false and the no-change message is shown.
        const bool changed = session != nullptr && session->evolve(static_cast<EvolveKind>(i), 0);
        showStatus(state, session,
                   changed ? std::string(evolveLabel(i)) + "  /  locks and mute kept" : kNoChange);
        // Returns to page 0, where the list's highest history positions come first.
        state.browserPage = 0;
        refresh(state, session, host);
        return true;
    }
    default:
        return false;
    }
}

} // namespace tovik::editor
