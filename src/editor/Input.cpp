/*
 * Turns the window's device-pixel pointer, wheel and key events into editor actions. A press is
 * mapped to logical units, the layout names the hit target, and press runs that target's handler,
 * mostly a session call followed by refresh (re-read the session into the snapshot, then
 * invalidate) or repaint (invalidate only). Slider drags open a session gesture on the press;
 * pointerMove keeps editing the dragged parameter, and endPress or captureLost closes the gesture.
 * The preset bar works through presetIndexList, which is rebuilt before use and lists factory
 * presets first, then user presets. All view state lives in the shared EditorState, and every
 * session call is guarded because the session may be null.
 */
#include "editor/Input.h"

#include "editor/Browser.h"
#include "editor/LevelControls.h"
#include "editor/Menus.h"
#include "editor/Panel.h"
#include "editor/PanelLayout.h"
#include "editor/PresetList.h"
#include "editor/StatusMessage.h"
#include "editor/SyncControls.h"
#include "editor/ViewHost.h"
#include "model/Catalogue.h"
#include "model/Generator.h"
#include "model/ParameterCodec.h"
#include "presets/PresetLocation.h"
#include "session/SoundSession.h"

#include <algorithm>
#include <cmath>

namespace tovik::editor {

namespace {

// The intensity bar's left edge and width come from the details layout; the width is a double so
// the division gives a fraction. For example, 50 px into a 200 px bar gives 0.25. The value is not
// clamped here.
constexpr int kIntensityLeft = kDetailsLayout.intensity.left;
constexpr double kIntensityWidth = kDetailsLayout.intensity.width();
// Caps both the name being typed and the preset list's find string, in characters.
constexpr std::size_t kNameLimit = 40;
// One chain summary's length for a preset list entry; the buffer adds one for the terminator.
constexpr int kEntryDetailLength = 191;

} // namespace

Input::Input(EditorState& stateIn, SoundSession* sessionIn, ViewHost& hostIn)
    : state(stateIn), session(sessionIn), host(hostIn) {}

Point Input::toLogical(int deviceX, int deviceY) const {
    return logicalPoint(deviceX, deviceY, state.scale);
}

// Use refresh after anything that changed the session, so the painted snapshot catches up; repaint
// is enough for view-only changes.
void Input::refresh() {
    refreshSnapshot(state, session);
    host.invalidate();
}

void Input::repaint() {
    host.invalidate();
}

int Input::slotModuleType(int slot) const {
    // The live chain when there is one: the snapshot is its copy for painting and may be a
    // tick behind.
    if (session != nullptr) {
        const Chain& chain = session->currentChain();
        // Slots past the chain's count are empty (type 0).
        return slot < chain.count ? clampModuleType(chain.slots[slot].type) : 0;
    }
    const float stored = state.snapshot.slotType[slot];
    // Without a session the snapshot's float is rounded. A negative or NaN value fails the test
    // and reads as empty.
    return stored >= 0.0f ? clampModuleType(static_cast<int>(stored + 0.5f)) : 0;
}

// The gesture opened here stays open through the drag; endPress or captureLost ends it, so every
// edit of one drag belongs to one gesture.
void Input::startParameterDrag(int32_t id, double value) {
    if (session == nullptr) return;
    session->beginGesture(id);
    session->editParameter(id, value);
}

// ---- Pointer ----

PanelContents Input::panelContents() const {
    // Tells the hit lookups which slots hold a module and how many browser cards the current page
    // shows.
    PanelContents contents;
    for (int k = 0; k < kMaxSlots; ++k)
        contents.slotType[static_cast<std::size_t>(k)] = slotModuleType(k);
    if (state.browserOpen && state.browserPage >= 0) {
        const int per = browserCardsPerPage(state);
        const int listed = static_cast<int>(browserList(state, session).size());
        // Cards left on this page, capped at a full page. For example, 14 listed, 6 per page, page
        // 2: 14 - 12 = 2 cards. A page past the end gives 0.
        contents.browserCards = std::clamp(listed - state.browserPage * per, 0, per);
    }
    return contents;
}

void Input::buttonDown(int deviceX, int deviceY) {
    const auto [x, y] = toLogical(deviceX, deviceY);
    const PanelHit hit = pressTargetAt(state, panelContents(), x, y);
    // Below the scale box and the browser's layer, a press ends the naming unless it lands on
    // the name or SAVE; one on the panel under the open preset list closes the list first.
    if (hit.target != TargetScale && !isBrowserTarget(hit.target)) {
        const PresetBarLayout& bar = panelLayout(state).bar;
        if (state.nameEditing && !bar.name.contains(x, y) && !bar.save.contains(x, y))
            state.nameEditing = false;
        // ABOUT and its panel leave the list open, so the about panel can show over it.
        if (state.presetListOpen && hit.target != TargetPresetListRow && hit.target != TargetAbout &&
            hit.target != TargetAboutPanel)
            closePresetList();
    }
    // press gets x because the sliders take their value from the horizontal position only.
    press(hit, x);
}

void Input::press(const PanelHit& hit, int x) {
    const int k = hit.index;
    switch (hit.target) {
    case TargetScale:
        openScaleMenu();
        return;
    case TargetAboutPanel:
        state.aboutOpen = false;
        repaint();
        return;
    case TargetAbout:
        state.hoverTarget = TargetAbout;
        state.aboutOpen = true;
        repaint();
        return;
    case TargetPresetListRow: {
        const int row = hit.index;
        // The header line and the user section's header choose nothing.
        const int entry = row < 0 ? -1 : presetListEntryOfRow(state, state.presetListScroll + row);
        if (entry >= 0) {
            // The preset is loaded before the list closes; an entry of -1 loads nothing and leaves
            // the list open.
            loadPresetAt(entry);
            closePresetList();
        }
        return;
    }
    case TargetCharacter: {
        const int i = hit.index;
        state.hoverTarget = TargetCharacter;
        state.dragTarget = TargetNone;
        state.hoverCharacter = i;
        if (session != nullptr) session->newRandomSound(i);
        refresh();
        return;
    }
    case TargetSync:
        state.hoverTarget = TargetSync;
        state.dragTarget = TargetNone;
        if (session != nullptr) toggleSync(*session);
        refresh();
        return;
    case TargetDetails: {
        state.hoverTarget = TargetDetails;
        const bool before = state.detailsShown;
        state.detailsShown = !before;
        // detailsShown is flipped before applyScale so the host sizes the view for the new height.
        // If applyScale reports failure, the old value is put back.
        if (host.applyScale(state.scale, false)) {
            state.presetListOpen = false;
            state.browserOpen = false;
            // The layout changed under the pointer, so open overlays and hover/slot targets from
            // the old layout are cleared.
            state.hoverTarget = state.dragTarget = TargetNone;
            state.targetSlot = state.targetParam = -1;
            host.saveScaleFile();
        } else {
            state.detailsShown = before;
        }
        repaint();
        return;
    }
    case TargetLevel:
        state.hoverTarget = TargetLevel;
        if (session != nullptr) toggleLevel(*session);
        refresh();
        return;
    case TargetRandom:
        state.hoverTarget = TargetRandom;
        state.dragTarget = TargetNone;
        if (session != nullptr) session->rerollSound();
        refresh();
        return;
    case TargetPresetName:
        openPresetList();
        return;
    case TargetSave:
        state.hoverTarget = TargetSave;
        // A second press on SAVE while a name is being typed stores it.
        if (state.nameEditing)
            commitNaming();
        else
            beginNaming(false);
        return;
    case TargetPresetPrev:
    case TargetPresetNext: {
        const bool next = hit.target == TargetPresetNext;
        state.hoverTarget = next ? TargetPresetNext : TargetPresetPrev;
        stepPreset(next ? +1 : -1);
        return;
    }
    case TargetUndo:
    case TargetRedo: {
        const bool redo = hit.target == TargetRedo;
        state.hoverTarget = redo ? TargetRedo : TargetUndo;
        if (session != nullptr) {
            if (redo)
                session->redo();
            else
                session->undo();
        }
        refresh();
        return;
    }
    case TargetName:
        state.hoverTarget = TargetName;
        beginNaming(true);
        return;
    case TargetDelete:
        state.hoverTarget = TargetDelete;
        deleteSelectedPreset();
        return;
    case TargetIntensity:
        state.hoverTarget = state.dragTarget = TargetIntensity;
        // Starts the chaos parameter at the pressed point; pointerMove continues it while
        // dragTarget stays TargetIntensity.
        startParameterDrag(kParamChaos, (x - kIntensityLeft) / kIntensityWidth);
        refresh();
        return;
    case TargetMorph:
        state.hoverTarget = state.dragTarget = TargetMorph;
        startParameterDrag(kParamMorph, sliderValueAt(panelLayout(state).morphSlider, x));
        refresh();
        return;
    case TargetSwap:
        state.hoverTarget = TargetSwap;
        state.dragTarget = TargetNone;
        // swapMorph returns false when there is no target sound; the status line then explains how
        // to get one.
        if (session != nullptr && !session->swapMorph())
            showStatus(state, session,
                       "No sound to swap with yet: press RANDOM, or MORPH TO in INSPIRATIONS.");
        refresh();
        return;
    case TargetSlotMute:
        // An empty slot (hit.type 0) has nothing to mute. The parameter is toggled across 0.5: 1.0
        // becomes 0.0, and anything below 0.5 becomes 1.0.
        if (hit.type != 0 && session != nullptr) {
            const int32_t id = muteParamId(k);
            session->editParameter(id, session->parameter(id) >= 0.5 ? 0.0 : 1.0);
        }
        repaint();
        return;
    case TargetSlotLock:
        state.hoverTarget = TargetSlotLock;
        state.targetSlot = k;
        if (session != nullptr) session->toggleSlotLock(k);
        refresh();
        return;
    case TargetSlotRemove:
        state.hoverTarget = TargetSlotRemove;
        state.targetSlot = k;
        // Setting the slot's type parameter to 0 empties the slot.
        if (session != nullptr) session->editParameter(slotTypeParamId(k), 0.0);
        refresh();
        return;
    case TargetSlotPage:
        // The page only changes what the card shows, so there is no session call and repaint is
        // enough.
        state.slotShowsPage2[static_cast<std::size_t>(k)] =
            !state.slotShowsPage2[static_cast<std::size_t>(k)];
        repaint();
        return;
    case TargetSlotModule:
        openModulePicker(k);
        return;
    case TargetSlotParam: {
        const int j = hit.column;
        // Maps the column to the parameter on the page shown, e.g. column 1 on page 2 is parameter
        // 6, matching slotParamHelp.
        const int p = state.slotShowsPage2[static_cast<std::size_t>(k)] ? j + 5 : j;
        state.hoverTarget = state.dragTarget = TargetSlotParam;
        state.targetSlot = k;
        state.targetParam = j;
        startParameterDrag(slotValueParamId(k, p), sliderValueAt(panelLayout(state).slot[k].slider[j], x));
        refresh();
        return;
    }
    default:
        // The evolve row and the browser overlay handle their own.
        browserPress(state, session, host, hit, x);
        return;
    }
}

void Input::pointerMove(int deviceX, int deviceY) {
    if (state.resizeDragging) return; // the view's corner drag
    const auto [x, y] = toLogical(deviceX, deviceY);
    const PanelLayout& layout = panelLayout(state);

    // The amount drag is checked first, so it continues even while the browser is open and the
    // pointer is over it.
    if (state.dragTarget == TargetAmount) {
        if (session != nullptr) session->setEvolveAmount(sliderValueAt(layout.amountSlider, x));
        repaint();
        return;
    }

    int evolve = -1;
    // Evolve buttons count only while the browser is closed; if rectangles overlap, the last match
    // wins.
    for (int i = 0; i < kEvolveButtons && !state.browserOpen; ++i)
        if (layout.evolve[i].contains(x, y)) evolve = i;
    int card = state.browserOpen ? browserCardAt(state, x, y) : -1;
    // A card place past the end of the list holds no card.
    if (card >= 0 && state.browserPage * browserCardsPerPage(state) + card >=
                         static_cast<int>(browserList(state, session).size()))
        card = -1;
    // The state is updated and repainted only when either hover actually changed.
    if (evolve != state.evolveHover || card != state.browserHover) {
        state.evolveHover = evolve;
        state.browserHover = card;
        repaint();
    }
    // The overlay covers the controls below its top edge; those above it stay in use.
    if (state.browserOpen && y >= layout.browser.panel.top) {
        setHover(TargetNone, -1, -1);
        return;
    }

    // Drags read x alone, so they continue when the pointer leaves the control vertically.
    if (state.dragTarget == TargetIntensity) {
        if (session != nullptr) session->editParameter(kParamChaos, (x - kIntensityLeft) / kIntensityWidth);
        refresh();
        return;
    }
    if (state.dragTarget == TargetMorph) {
        if (session != nullptr) session->editParameter(kParamMorph, sliderValueAt(layout.morphSlider, x));
        refresh();
        return;
    }
    // Slot and column are range-checked before indexing the layout's slider arrays.
    if (state.dragTarget == TargetSlotParam && state.targetSlot >= 0 && state.targetSlot < kMaxSlots &&
        state.targetParam >= 0 && state.targetParam < kSlotColumns) {
        const double value = sliderValueAt(layout.slot[state.targetSlot].slider[state.targetParam], x);
        const int p = state.slotShowsPage2[static_cast<std::size_t>(state.targetSlot)] ? state.targetParam + 5
                                                                                       : state.targetParam;
        if (session != nullptr) session->editParameter(slotValueParamId(state.targetSlot, p), value);
        refresh();
        return;
    }
    // While the list is open, hover names a list entry, not a row; header rows and the area
    // outside give -1.
    if (state.presetListOpen) {
        int hover = -1;
        if (presetListArea(state).contains(x, y)) {
            const int row = presetListRowAt(state, x, y);
            if (row >= 0) hover = presetListEntryOfRow(state, state.presetListScroll + row);
        }
        if (hover != state.presetListHoverRow) {
            state.presetListHoverRow = hover;
            repaint();
        }
        return;
    }

    // Only with no drag and no overlay does hover follow the ordinary panel targets;
    // hoverCharacter is kept only on a character card.
    const PanelHit hover = hoverTargetAt(state, panelContents(), x, y);
    state.hoverCharacter = hover.target == TargetCharacter ? hover.index : -1;
    const bool onSlot = isSlotTarget(hover.target);
    setHover(hover.target, onSlot ? hover.index : -1, onSlot ? hover.column : -1);
}

void Input::setHover(int32_t target, int slot, int column) {
    // Pointer moves are frequent, so an unchanged target causes no repaint.
    if (target == state.hoverTarget && slot == state.targetSlot && column == state.targetParam) return;
    state.hoverTarget = target;
    state.targetSlot = slot;
    state.targetParam = column;
    repaint();
}

// Also clears the hover, so the next pointerMove sets it afresh.
void Input::endPress() {
    if (session != nullptr) session->endGesture();
    state.hoverTarget = state.dragTarget = TargetNone;
    state.targetSlot = state.targetParam = -1;
}

void Input::buttonUp() {
    endPress();
    repaint();
}

// Unlike endPress, this keeps hoverTarget and does not repaint.
void Input::captureLost() {
    if (session != nullptr) session->endGesture();
    state.dragTarget = TargetNone;
    state.targetSlot = state.targetParam = -1;
}

void Input::wheel(double distance) {
    if (state.browserOpen) {
        const int pages = browserPageCount(state, session);
        // A positive distance turns back one page, a negative one forward, clamped to the last
        // page.
        const int page = state.browserPage + (distance > 0 ? -1 : 1);
        state.browserPage = std::clamp(page, 0, pages - 1);
        repaint();
        return;
    }
    if (state.presetListOpen && !state.presetEntries.empty()) {
        // The list scrolls three rows per notch, clamped to its maximum scroll.
        const int scroll = state.presetListScroll + (distance > 0 ? -3 : 3);
        state.presetListScroll = std::clamp(scroll, 0, presetListMaxScroll(state));
        repaint();
    }
}

// ---- Keyboard ----

bool Input::keyDown(Key key, bool control, bool shift) {
    // Escape closes the browser before anything else can use it; Enter and cursor keys go to name
    // typing before undo/redo or the list.
    if (state.browserOpen && key == Key::Escape) {
        state.browserOpen = false;
        repaint();
        return true;
    }
    if (state.nameEditing && key == Key::Enter) {
        commitNaming();
        return true;
    }
    // A cursor key keeps the offered name for editing at its end.
    if (state.nameEditing && (key == Key::Left || key == Key::Right || key == Key::Home || key == Key::End)) {
        state.nameSelected = false;
        repaint();
        return true;
    }
    if (control && session != nullptr && (key == Key::Z || key == Key::Y)) {
        // Ctrl+Y and Ctrl+Shift+Z redo; Ctrl+Z undoes. This works even while a name is being
        // typed.
        if (key == Key::Y || shift)
            session->redo();
        else
            session->undo();
        refresh();
        return true;
    }
    // All remaining keys act only on the open preset list.
    if (!state.presetListOpen) return false;
    switch (key) {
    case Key::Enter:
        // Enter plays what typing found; Up and Down already played what they reached.
        if (state.presetFindMatch >= 0) loadPresetAt(state.presetFindMatch);
        closePresetList();
        return true;
    case Key::Escape:
        closePresetList();
        return true;
    case Key::Up:
    case Key::Down: {
        const int n = static_cast<int>(state.presetEntries.size());
        if (n == 0) return true;
        // From what typing found, else from the preset playing.
        const int current = state.presetFindMatch >= 0 ? state.presetFindMatch : selectedPresetPosition();
        // Arrow keys end a type-to-find search so the next typed characters start a new one.
        state.presetFind.clear();
        state.presetFindMatch = -1;
        // With nothing found or playing, the step starts at the first entry. Ends clamp instead of
        // wrapping: Up from 0 stays at 0, unlike stepPreset.
        int target = current < 0 ? 0 : current + (key == Key::Up ? -1 : 1);
        target = std::clamp(target, 0, n - 1);
        loadPresetAt(target);
        presetListReveal(state, target);
        repaint();
        return true;
    }
    default:
        return false;
    }
}

bool Input::characterInput(uint32_t ch) {
    // With the list open and no name being typed, characters drive type-to-find.
    if (!state.nameEditing && state.presetListOpen) return findInPresetList(ch);
    if (!state.nameEditing) return false;
    // Line feed and carriage return store the name, like Enter.
    if (ch == 10 || ch == 13) {
        commitNaming();
        return true;
    }
    // 8 is backspace; 27 (Escape) stops typing without storing, keeping the buffer; 32 to 126 is
    // printable ASCII.
    if (ch == 8) {
        if (!state.nameEditBuffer.empty()) state.nameEditBuffer.pop_back();
    } else if (ch == 27) {
        state.nameEditing = false;
    } else if (ch >= 32 && ch <= 126) {
        if (state.nameEditBuffer.size() < kNameLimit) {
            // The first typed character replaces the whole offered name; later ones append.
            if (state.nameSelected) {
                state.nameEditBuffer.clear();
                state.nameSelected = false;
            }
            state.nameEditBuffer.push_back(static_cast<char>(ch));
        }
    } else {
        return false;
    }
    refresh();
    return true;
}

// ---- Preset bar ----

void Input::rebuildPresetOrder() {
    // The order is the identity 0..count-1 over factory then user presets, so a position equals a
    // combined preset index.
    state.presetIndexList.clear();
    if (session == nullptr) return;
    const int count = session->factoryPresetList().size() + session->userPresetList().size();
    for (int i = 0; i < count; ++i)
        state.presetIndexList.push_back(i);
}

int Input::selectedPresetPosition() const {
    return session != nullptr ? editor::selectedPresetPosition(state, *session) : -1;
}

namespace {
// Combined index space: factory presets first, user presets after them; anything else gives null.
const Preset* presetByIndex(const SoundSession& session, int index) {
    const int factory = session.factoryPresetList().size();
    if (index >= 0 && index < factory) return &session.factoryPresetList()[index];
    if (index >= factory && index < factory + session.userPresetList().size())
        return &session.userPresetList()[index - factory];
    return nullptr;
}
} // namespace

void Input::loadPresetAt(int position) {
    if (session == nullptr || position < 0 || position >= static_cast<int>(state.presetIndexList.size()))
        return;
    // applyPreset changes the session while it reads the preset: a copy keeps the two apart.
    if (const Preset* preset =
            presetByIndex(*session, state.presetIndexList[static_cast<std::size_t>(position)])) {
        const Preset chosen = *preset;
        session->applyPreset(chosen);
        // The selection moves only when the index names a preset; the snapshot is refreshed either
        // way, and the caller invalidates.
        state.presetSelection = position;
    }
    refreshSnapshot(state, session);
}

void Input::stepPreset(int direction) {
    // Rebuilt first, since saving or deleting may have changed the user list's size.
    rebuildPresetOrder();
    const int n = static_cast<int>(state.presetIndexList.size());
    if (n == 0) {
        repaint();
        return;
    }
    const int current = selectedPresetPosition();
    int target;
    if (current < 0)
        target = direction > 0 ? 0 : n - 1;
    else
        target = direction > 0 ? (current + 1) % n : (current + n - 1) % n;
    loadPresetAt(target);
    refresh();
}

void Input::openPresetList() {
    rebuildPresetOrder();
    state.presetListOpen = true;
    state.presetListHoverRow = -1;
    state.presetFind.clear();
    state.presetFindMatch = -1;
    state.presetEntries.clear();
    if (session != nullptr) {
        const int factory = session->factoryPresetList().size();
        for (int index : state.presetIndexList) {
            const Preset* preset = presetByIndex(*session, index);
            if (preset == nullptr) continue;
            Chain chain{};
            // Each entry's summary comes from regenerating the preset's chain from its seed, chaos
            // and character.
            generateChain(chain, preset->seed, preset->chaos, characterProfile(preset->character));
            char summary[kEntryDetailLength + 1];
            chainSummary(chain, summary, sizeof summary);
            // The last field marks user presets: combined indices at or above the factory count.
            state.presetEntries.push_back({preset->name, summary, preset->character, index >= factory});
        }
    }
    state.presetListScroll = 0;
    // The list opens scrolled to the preset playing.
    presetListReveal(state, selectedPresetPosition(), true);
    repaint();
}

void Input::closePresetList() {
    state.presetListOpen = false;
    state.presetListHoverRow = -1;
    state.presetFind.clear();
    state.presetFindMatch = -1;
    repaint();
}

bool Input::findInPresetList(uint32_t ch) {
    if (ch == 8) {
        // Backspace on an empty search and a leading space are consumed but change nothing.
        if (state.presetFind.empty()) return true;
        state.presetFind.pop_back();
    } else if (ch >= 32 && ch <= 126) {
        // A space first would find nothing a user means.
        if (state.presetFind.empty() && ch == ' ') return true;
        if (state.presetFind.size() < kNameLimit) state.presetFind.push_back(static_cast<char>(ch));
    } else {
        return false;
    }
    // The match is recomputed from the whole string after each change and scrolled into view when
    // found.
    state.presetFindMatch = presetListFind(state, state.presetFind);
    if (state.presetFindMatch >= 0) presetListReveal(state, state.presetFindMatch, true);
    repaint();
    return true;
}

bool Input::userPresetSelected(int& userIndex) {
    // Rebuilt so the selected position maps onto the current factory and user lists.
    rebuildPresetOrder();
    userIndex = session != nullptr ? userPresetIndexAt(state, *session, selectedPresetPosition()) : -1;
    return userIndex >= 0;
}

void Input::beginNaming(bool rename) {
    // A second call while typing only refreshes; the buffer is kept.
    if (state.nameEditing) {
        refresh();
        return;
    }
    int userIndex = -1;
    const bool user = userPresetSelected(userIndex);
    // Renaming happens only when NAME was pressed and the preset playing is a user preset.
    state.nameRenames = rename && user;
    if (session == nullptr) {
        state.nameEditBuffer = "Tovik";
    } else if (session->presetName().empty()) {
        state.nameEditBuffer = session->userPresetList().defaultName();
    } else {
        const std::string& name = session->presetName();
        // Saving over a user preset keeps its name; a factory preset's name is never a user
        // preset's, so the offer is the next free one (which also mends a user preset that
        // an older version let take a factory name).
        const bool factoryName = session->factoryPresetList().findByName(name) >= 0;
        state.nameEditBuffer = user && !factoryName
                                   ? name
                                   : session->userPresetList().freeName(name, session->factoryPresetList());
    }
    // nameSelected makes the first typed character replace the offered name.
    state.nameSelected = true;
    state.nameEditing = true;
    refresh();
}

void Input::commitNaming() {
    state.nameEditing = false;
    // An empty name stores nothing but still ends typing.
    if (!state.nameEditBuffer.empty() && session != nullptr) {
        int userIndex = -1;
        // The user preset is looked up again, so a selection that changed since typing began is
        // not renamed.
        const bool renames = state.nameRenames && userPresetSelected(userIndex);
        const int saved = renames ? session->renameUserPreset(userIndex, state.nameEditBuffer)
                                  : session->saveUserPreset(state.nameEditBuffer);
        rebuildPresetOrder();
        // The returned user-list place becomes a combined position, factory count plus place,
        // matching rebuildPresetOrder's order.
        if (saved >= 0) state.presetSelection = session->factoryPresetList().size() + saved;
    }
    state.nameRenames = false;
    refresh();
}

void Input::deleteSelectedPreset() {
    int userIndex = -1;
    // userPresetSelected returns false when there is no session, so deleteUserPreset is only
    // reached with one.
    if (!userPresetSelected(userIndex)) {
        repaint();
        return;
    }
    session->deleteUserPreset(userIndex);
    state.presetSelection = -1;
    rebuildPresetOrder();
    refresh();
}

// ---- Menus ----

void Input::openModulePicker(int slot) {
    // Without a session or with an out-of-range slot, no menu opens.
    if (session == nullptr || slot < 0 || slot >= kMaxSlots) return;
    host.openMenu(buildModulePicker(), modulePickerPoint(slot, state.detailsShown),
                  [this, slot](int command) {
                      // The menu took the release of the press that opened it.
                      endPress();
                      // applyModuleCommand returning true means the chain changed, so the snapshot
                      // is re-read; otherwise only repaint.
                      if (applyModuleCommand(*session, slot, command))
                          refresh();
                      else
                          repaint();
                  });
}

void Input::openScaleMenu() {
    host.openMenu(buildScaleMenu(state.scale), scaleMenuPoint(), [this](int command) {
        // The menu took the button release, so the press is ended here, as in the module picker.
        endPress();
        applyScaleCommand(command);
        repaint();
    });
}

void Input::applyScaleCommand(int command) {
    // Commands besides fit, reset and the percentages 75 to 200 in steps of 25 are ignored. For
    // example, 125 becomes a scale of 1.25.
    if (command == kCommandFitScale)
        host.applyScale(host.fitScale(), true);
    else if (command == kCommandResetScale)
        host.applyScale(1.0, true);
    else if (command >= 75 && command <= 200 && command % 25 == 0)
        host.applyScale(command / 100.0, true);
}

} // namespace tovik::editor
