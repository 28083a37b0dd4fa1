#include "editor/Browser.h"

#include "editor/Drawing.h"
#include "editor/Panel.h"
#include "editor/StatusMessage.h"
#include "editor/ViewHost.h"
#include "model/Catalogue.h"
#include "session/SoundSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tovik::editor {

namespace {

constexpr Rect kAmountLabel{650, 450, 760, 480};
constexpr Rect kAmountSlider{770, 454, 936, 478};
constexpr Rect kInspirations{764, 348, 936, 372};
constexpr Rect kStatusLine{24, 348, 744, 372};
constexpr Rect kTitle{40, 352, 430, 383};
constexpr Rect kTab{624, 356, 752, 386};
constexpr Rect kPagePrev{760, 356, 806, 386};
constexpr Rect kPageNext{810, 356, 856, 386};
constexpr Rect kClose{864, 356, 916, 386};
constexpr Rect kPageLine{40, 386, 916, 409};
constexpr Rect kEmptyText{40, 436, 916, 508};
constexpr int kOverlayTop = 344;
constexpr int kOverlayLeft = 24;
constexpr int kOverlayRight = 936;
constexpr Rgb kStarColour{255, 208, 112};

const char* const kNoChange = "No change available. Enable an unlocked module, or increase Amount.";

Rect evolveButton(int i) {
    return {24 + 154 * i, 450, 170 + 154 * i, 480};
}

Rect overlayPanel(const EditorState& state) {
    return {kOverlayLeft, kOverlayTop, kOverlayRight, state.detailsShown ? 906 : 750};
}

Rect cardStar(int slot) {
    const int c = slot % 2;
    const int r = slot / 2;
    return {430 + 448 * c, 423 + 92 * r, 464 + 448 * c, 449 + 92 * r};
}

const char* evolveLabel(int i) {
    return soundOriginLabel(static_cast<uint32_t>(i + 1));
}

void refresh(EditorState& state, SoundSession* session, ViewHost& host) {
    refreshSnapshot(state, session);
    host.invalidate();
}

// The chain a history entry's slots make: types as stored (truncated), up to the last one in use.
Chain entryChain(const Sound& sound) {
    Chain chain{};
    for (int i = 0; i < kMaxSlots; ++i) {
        const float stored = sound.slots[i].type;
        const int type = stored >= 1.0f && stored < 18.0f ? clampModuleType(static_cast<int>(stored)) : 0;
        chain.slots[i].type = type;
        std::copy(std::begin(sound.slots[i].values), std::end(sound.slots[i].values), chain.slots[i].values);
        if (type != 0) chain.count = i + 1;
    }
    return chain;
}

std::string format(const char* pattern, auto... args) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

} // namespace

Rect browserCardRect(int slot) {
    const int c = slot % 2;
    const int r = slot / 2;
    return {40 + 448 * c, 416 + 92 * r, 472 + 448 * c, 498 + 92 * r};
}

std::vector<int> browserList(const EditorState& state, const SoundSession* session) {
    std::vector<int> list;
    if (session == nullptr) return list;
    for (int i = session->historySize() - 1; i >= 0; --i)
        if (!state.browserFavourites || session->historyEntryAt(i)->favourite) list.push_back(i);
    return list;
}

int browserCardsPerPage(const EditorState& state) {
    return state.detailsShown ? 8 : 6;
}

int browserPageCount(const EditorState& state, const SoundSession* session) {
    const int n = static_cast<int>(browserList(state, session).size());
    const int per = browserCardsPerPage(state);
    return std::max(1, (n + per - 1) / per);
}

int browserCardAt(const EditorState& state, int x, int y) {
    for (int w = 0; w < browserCardsPerPage(state); ++w)
        if (browserCardRect(w).contains(x, y)) return w;
    return -1;
}

// ---- Painting ----

void paintEvolveRow(Canvas& canvas, EditorState& state, const SoundSession* session) {
    const int character = session != nullptr ? session->currentCharacter() : 1;
    const Rgb accent = characterAccent(character);
    const Rgb dark = characterDark(character);
    for (int i = 0; i < 4; ++i) {
        const bool hovered = state.evolveHover == i;
        const Rect button = evolveButton(i);
        fillBox(canvas, button, hovered ? palette::CardHover : palette::CardFill);
        outlineBox(canvas, button, hovered ? accent : palette::Outline);
        canvas.text(button, evolveLabel(i), Font::Normal, accent, TextPlace::Centre);
    }
    const double amount = session != nullptr ? session->currentEvolveAmount() : 0.45;
    canvas.text(kAmountLabel, format("AMOUNT %d%%", static_cast<int>(std::lround(amount * 100.0))),
                Font::Small, palette::TextDim, TextPlace::Centre);
    drawSlider(canvas, kAmountSlider, amount, state.dragTarget == TargetAmount, accent);

    fillBox(canvas, kInspirations, dark);
    outlineBox(canvas, kInspirations, palette::Outline);
    const int entries = session != nullptr ? session->historySize() : 0;
    canvas.text(kInspirations, format("INSPIRATIONS  %d", entries), Font::Small, accent, TextPlace::Centre);

    if (!state.statusMessage.empty()) {
        fillBox(canvas, kStatusLine, palette::Background);
        canvas.text(kStatusLine, state.statusMessage, Font::Small, palette::TextDim, TextPlace::LeftEllipsis);
    }
}

void paintBrowser(Canvas& canvas, EditorState& state, const SoundSession* session) {
    if (!state.browserOpen) return;
    const Rect panel = overlayPanel(state);
    fillBox(canvas, panel, palette::HeaderFill);
    outlineBox(canvas, panel, palette::Outline);
    canvas.text(kTitle, "INSPIRATIONS", Font::Large, palette::TextBright, TextPlace::Left);

    fillBox(canvas, kTab, state.browserFavourites ? palette::CardHover : palette::CardFill);
    fillBox(canvas, kPagePrev, palette::CardFill);
    fillBox(canvas, kPageNext, palette::CardFill);
    fillBox(canvas, kClose, palette::CardFill);
    canvas.text(kTab, state.browserFavourites ? "FAVOURITES" : "ALL SOUNDS", Font::Normal,
                palette::TextBright, TextPlace::Centre);
    canvas.text(kPagePrev, "<", Font::Normal, palette::TextBright, TextPlace::Centre);
    canvas.text(kPageNext, ">", Font::Normal, palette::TextBright, TextPlace::Centre);
    canvas.text(kClose, "CLOSE", Font::Normal, palette::TextBright, TextPlace::Centre);

    const std::vector<int> list = browserList(state, session);
    const int per = browserCardsPerPage(state);
    const int pages = browserPageCount(state, session);
    state.browserPage = std::clamp(state.browserPage, 0, pages - 1);
    const int entries = session != nullptr ? session->historySize() : 0;
    canvas.text(kPageLine,
                format("Click a card to audition.  Page %d / %d  |  %d / %d sounds", state.browserPage + 1,
                       pages, entries, kHistoryLimit),
                Font::Small, palette::TextDim, TextPlace::Left);

    for (int w = 0; w < per; ++w) {
        const std::size_t element = static_cast<std::size_t>(state.browserPage * per + w);
        if (element >= list.size()) break;
        const HistoryEntry* e = session->historyEntryAt(list[element]);
        if (e == nullptr) continue;
        const Rgb accent = characterAccent(e->sound.character);
        const Rgb dark = characterDark(e->sound.character);
        const bool current = e->id == session->currentEntryId();
        const Rect card = browserCardRect(w);

        fillBox(canvas, card, current ? dark : palette::CardFill);
        outlineBox(canvas, card, current || state.browserHover == w ? accent : palette::Outline);
        canvas.text({card.left + 12, card.top + 6, card.right - 48, card.top + 28},
                    format("#%03u  %s", e->id, soundOriginLabel(static_cast<uint32_t>(e->origin))),
                    Font::Normal, accent, TextPlace::LeftEllipsis);
        drawStar(canvas, cardStar(w), e->favourite, e->favourite ? kStarColour : palette::TextDim);
        char summary[256];
        chainSummary(entryChain(e->sound), summary, sizeof summary);
        canvas.text({card.left + 12, card.top + 32, card.right - 12, card.top + 52}, summary, Font::Small,
                    palette::TextBright, TextPlace::LeftEllipsis);
        const char* auditioning = current ? "    AUDITIONING" : "";
        const std::string from =
            e->parentId != 0
                ? format("FROM #%03u    %s%s", e->parentId, characterName(e->sound.character), auditioning)
                : format("ROOT    %s%s", characterName(e->sound.character), auditioning);
        canvas.text({card.left + 12, card.top + 57, card.right - 12, card.bottom - 4}, from, Font::Small,
                    current ? palette::TextOnTint : palette::TextDim, TextPlace::LeftEllipsis);
    }

    if (list.empty())
        canvas.text(kEmptyText, "No favourites yet. Use the star on a sound card to keep it.", Font::Normal,
                    palette::TextDim, TextPlace::Centre);

    const int bottom = panel.bottom;
    canvas.text({40, bottom - 51, 916, bottom - 29},
                "Return to any sound, then evolve it to start a new branch.", Font::Normal, palette::TextDim,
                TextPlace::Left);
    canvas.text({40, bottom - 27, 916, bottom - 6},
                state.statusMessage.empty() ? "Up to 48 sounds and 16 favourites. Saved with this project."
                                            : state.statusMessage,
                Font::Normal, palette::TextDim, TextPlace::LeftEllipsis);
}

// ---- Clicks ----

bool browserClick(EditorState& state, SoundSession* session, ViewHost& host, int x, int y) {
    if (state.browserOpen) {
        if (kClose.contains(x, y) || (y >= kOverlayTop && (x < kOverlayLeft || x >= kOverlayRight))) {
            state.browserOpen = false;
            refresh(state, session, host);
            return true;
        }
        if (kTab.contains(x, y)) {
            state.browserFavourites = !state.browserFavourites;
            state.browserPage = 0;
            refresh(state, session, host);
            return true;
        }
        const std::vector<int> list = browserList(state, session);
        const int per = browserCardsPerPage(state);
        const int pages = browserPageCount(state, session);
        if (kPagePrev.contains(x, y) || kPageNext.contains(x, y)) {
            const int step = kPageNext.contains(x, y) ? 1 : -1;
            state.browserPage = std::clamp(state.browserPage + step, 0, pages - 1);
            refresh(state, session, host);
            return true;
        }
        for (int w = 0; w < per && session != nullptr; ++w) {
            const std::size_t element = static_cast<std::size_t>(state.browserPage * per + w);
            if (element >= list.size()) break;
            const HistoryEntry* e = session->historyEntryAt(list[element]);
            if (e == nullptr) continue;
            const uint32_t id = e->id;
            // The star lies on the card, so it is tested first.
            if (cardStar(w).contains(x, y)) {
                showStatus(state, session,
                           session->toggleFavourite(id) ? "Favourite updated."
                                                        : "16 favourites kept. Unstar one to make room.");
                refresh(state, session, host);
                return true;
            }
            if (browserCardRect(w).contains(x, y)) {
                session->auditionSound(id);
                showStatus(state, session,
                           "Auditioning this sound. CLOSE keeps it; Undo returns to the previous sound.");
                refresh(state, session, host);
                return true;
            }
        }
        // The overlay swallows the rest of its area; the controls above it stay usable.
        if (y >= kOverlayTop) return true;
    }

    if (kInspirations.contains(x, y)) {
        if (!state.browserOpen && session != nullptr) session->captureEdits();
        state.browserOpen = !state.browserOpen;
        state.presetListOpen = false;
        state.nameEditing = false;
        state.browserPage = 0;
        refresh(state, session, host);
        return true;
    }
    if (kAmountSlider.contains(x, y)) {
        state.dragTarget = TargetAmount;
        if (session != nullptr) session->setEvolveAmount((x - 770) / 166.0);
        refresh(state, session, host);
        return true;
    }
    for (int i = 0; i < 4; ++i) {
        if (!evolveButton(i).contains(x, y)) continue;
        const bool changed = session != nullptr && session->evolve(static_cast<EvolveKind>(i), 0);
        showStatus(state, session,
                   changed ? std::string(evolveLabel(i)) + "  /  locks and mute kept" : kNoChange);
        state.browserPage = 0;
        refresh(state, session, host);
        return true;
    }
    return false;
}

} // namespace tovik::editor
