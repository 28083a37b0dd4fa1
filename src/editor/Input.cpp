#include "editor/Input.h"

#include "controller/Parameters.h"
#include "editor/Browser.h"
#include "editor/LevelControls.h"
#include "editor/Menus.h"
#include "editor/Panel.h"
#include "editor/PresetList.h"
#include "editor/SyncControls.h"
#include "editor/ViewHost.h"
#include "model/Catalogue.h"
#include "model/Generator.h"
#include "presets/PresetLocation.h"
#include "session/SoundSession.h"

#include <algorithm>
#include <cmath>

namespace tovik::editor {

namespace {

// The controls of the panel in logical units; the preset bar and slot cards move up by 156
// when the details are hidden.
constexpr Rect kScaleBox{752, 22, 840, 50};
constexpr Rect kAboutLabel{864, 22, 936, 50};
constexpr Rect kDetails{824, 414, 936, 440};
constexpr Rect kRandom{24, 84, 936, 290};
constexpr Rect kIntensity{170, 414, 712, 438};
constexpr Rect kInspirationsButton{764, 348, 936, 372};
constexpr Rect kAmountArea{650, 450, 936, 480}; // its label and its slider
constexpr int kBrowserTop = 344;
constexpr int kIntensityLeft = 170;
constexpr double kIntensityWidth = 542.0;
constexpr std::size_t kNameLimit = 40;
constexpr int kEntryDetailLength = 191;

Rect characterCard(int i) {
    return {24 + 184 * i, 302, 200 + 184 * i, 336};
}

int delta(const EditorState& state) {
    return state.detailsShown ? 0 : 156;
}

int rowHeight(const EditorState& state) {
    return state.detailsShown ? 60 : 34;
}

struct PresetBar {
    Rect prev, name, next, undo, redo, save, naming, del;
    int top, bottom;
};

PresetBar presetBar(const EditorState& state) {
    const int b0 = 874 - delta(state);
    const int b1 = 900 - delta(state);
    return {{24, b0, 60, b1},
            {66, b0, 510, b1},
            {518, b0, 554, b1},
            {566, b0, 598, b1},
            {606, b0, 638, b1},
            {650, b0, 730, b1},
            {738, b0, 842, b1},
            {850, b0, 936, b1},
            b0,
            b1};
}

int evolveButtonAt(int x, int y) {
    for (int i = 0; i < 4; ++i)
        if (Rect{24 + 154 * i, 450, 170 + 154 * i, 480}.contains(x, y)) return i;
    return -1;
}

int paramCount(int type) {
    const ModuleDescriptor* module = findModule(type);
    return module != nullptr ? module->paramCount : 0;
}

} // namespace

int32_t slotParameterId(int slot, int p) {
    return p < 5 ? 8 + 6 * slot + p : 50 + 3 * slot + (p - 5);
}

Input::Input(EditorState& stateIn, SoundSession* sessionIn, ViewHost& hostIn)
    : state(stateIn), session(sessionIn), host(hostIn) {}

Input::Logical Input::toLogical(int deviceX, int deviceY) const {
    const double scale = state.scale > 0.0 ? state.scale : 1.0;
    return {static_cast<int>(std::floor(deviceX / scale)), static_cast<int>(std::floor(deviceY / scale))};
}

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
        return slot < chain.count ? clampModuleType(chain.slots[slot].type) : 0;
    }
    const float stored = state.snapshot.slotType[slot];
    return stored >= 0.0f ? clampModuleType(static_cast<int>(stored + 0.5f)) : 0;
}

void Input::startParameterDrag(int32_t id, double value) {
    if (session == nullptr) return;
    session->beginGesture(id);
    session->editParameter(id, value);
}

// ---- Pointer ----

void Input::buttonDown(int deviceX, int deviceY) {
    const auto [x, y] = toLogical(deviceX, deviceY);

    if (kScaleBox.contains(x, y)) {
        openScaleMenu();
        return;
    }
    if (!state.aboutOpen && browserClick(state, session, host, x, y)) return;

    const PresetBar bar = presetBar(state);
    if (state.nameEditing && !bar.name.contains(x, y) && !bar.save.contains(x, y)) state.nameEditing = false;

    if (state.aboutOpen) {
        state.aboutOpen = false;
        repaint();
        return;
    }
    if (kAboutLabel.contains(x, y)) {
        state.hoverTarget = TargetAbout;
        state.aboutOpen = true;
        repaint();
        return;
    }
    if (state.presetListOpen) {
        if (presetListArea(state).contains(x, y)) {
            const int row = presetListRowAt(state, x, y);
            // The header line and the user section's header choose nothing.
            const int entry = row < 0 ? -1 : presetListEntryOfRow(state, state.presetListScroll + row);
            if (entry >= 0) {
                loadPresetAt(entry);
                closePresetList();
            }
            return;
        }
        closePresetList();
    }
    for (int i = 0; i < kCharacterCount; ++i) {
        if (!characterCard(i).contains(x, y)) continue;
        state.hoverTarget = TargetCharacter;
        state.dragTarget = TargetNone;
        state.hoverCharacter = i;
        if (session != nullptr) session->newRandomSound(i);
        refresh();
        return;
    }
    if (syncToggleHit(x, y)) {
        state.hoverTarget = TargetSync;
        state.dragTarget = TargetNone;
        if (session != nullptr) toggleSync(*session);
        refresh();
        return;
    }
    if (kDetails.contains(x, y)) {
        state.hoverTarget = TargetDetails;
        const bool before = state.detailsShown;
        state.detailsShown = !before;
        if (host.applyScale(state.scale, false)) {
            state.presetListOpen = false;
            state.browserOpen = false;
            state.hoverTarget = state.dragTarget = TargetNone;
            state.targetSlot = state.targetParam = -1;
            host.saveScaleFile();
        } else {
            state.detailsShown = before;
        }
        repaint();
        return;
    }
    if (levelToggleHit(x, y)) {
        state.hoverTarget = TargetLevel;
        if (session != nullptr) toggleLevel(*session);
        refresh();
        return;
    }
    if (kRandom.contains(x, y)) {
        state.hoverTarget = TargetRandom;
        state.dragTarget = TargetNone;
        if (session != nullptr) session->rerollSound();
        refresh();
        return;
    }
    if (y >= bar.top && y < bar.bottom) {
        if (bar.name.contains(x, y)) {
            openPresetList();
            return;
        }
        if (bar.save.contains(x, y)) {
            state.hoverTarget = TargetSave;
            if (state.nameEditing)
                commitNaming();
            else
                beginNaming(false);
            return;
        }
        if (bar.prev.contains(x, y) || bar.next.contains(x, y)) {
            const bool next = bar.next.contains(x, y);
            state.hoverTarget = next ? TargetPresetNext : TargetPresetPrev;
            stepPreset(next ? +1 : -1);
            return;
        }
        if (bar.undo.contains(x, y) || bar.redo.contains(x, y)) {
            const bool redo = bar.redo.contains(x, y);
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
        if (bar.naming.contains(x, y)) {
            state.hoverTarget = TargetName;
            beginNaming(true);
            return;
        }
        if (bar.del.contains(x, y)) {
            state.hoverTarget = TargetDelete;
            deleteSelectedPreset();
            return;
        }
    }
    if (kIntensity.contains(x, y)) {
        state.hoverTarget = state.dragTarget = TargetIntensity;
        startParameterDrag(kParamChaos, (x - kIntensityLeft) / kIntensityWidth);
        refresh();
        return;
    }
    slotCardClick(x, y);
}

Input::SlotControl Input::slotControlAt(int x, int y) const {
    SlotControl hit;
    const int rowH = rowHeight(state);
    for (int k = 0; k < kMaxSlots; ++k) {
        const int t = 494 + rowH * k;
        if (!Rect{48, t, 936, t + rowH - 6}.contains(x, y)) continue;
        hit.slot = k;
        hit.type = slotModuleType(k);
        if (Rect{810, t + 3, 888, t + 23}.contains(x, y))
            hit.target = TargetSlotMute;
        else if (Rect{64, t + 6, 78, t + 20}.contains(x, y))
            hit.target = TargetSlotLock;
        else if (Rect{904, t + 6, 918, t + 20}.contains(x, y))
            hit.target = TargetSlotRemove;
        else if (state.detailsShown && paramCount(hit.type) > 5 &&
                 Rect{636, t + 3, 800, t + 23}.contains(x, y))
            hit.target = TargetSlotPage;
        else if (Rect{92, t + 2, 766, t + 23}.contains(x, y) || hit.type == 0)
            hit.target = TargetSlotModule;
        else if (state.detailsShown) {
            for (int j = 0; j < 5; ++j) {
                const int p = state.slotShowsPage2[static_cast<std::size_t>(k)] ? j + 5 : j;
                const Rect column{66 + 170 * j, t + 37, 220 + 170 * j, t + rowH - 10};
                if (p >= paramCount(hit.type) || !column.contains(x, y)) continue;
                hit.target = TargetSlotParam;
                hit.column = j;
            }
        }
        return hit;
    }
    return hit;
}

bool Input::slotCardClick(int x, int y) {
    const SlotControl hit = slotControlAt(x, y);
    const int k = hit.slot;
    switch (hit.target) {
    case TargetSlotMute:
        if (hit.type != 0 && session != nullptr) {
            const int32_t id = kParamFirstMute + k;
            session->editParameter(id, session->parameter(id) >= 0.5 ? 0.0 : 1.0);
        }
        repaint();
        return true;
    case TargetSlotLock:
        state.hoverTarget = TargetSlotLock;
        state.targetSlot = k;
        if (session != nullptr) session->toggleSlotLock(k);
        refresh();
        return true;
    case TargetSlotRemove:
        state.hoverTarget = TargetSlotRemove;
        state.targetSlot = k;
        if (session != nullptr) session->editParameter(slotTypeParamId(k), 0.0);
        refresh();
        return true;
    case TargetSlotPage:
        state.slotShowsPage2[static_cast<std::size_t>(k)] =
            !state.slotShowsPage2[static_cast<std::size_t>(k)];
        repaint();
        return true;
    case TargetSlotModule:
        openModulePicker(k);
        return true;
    case TargetSlotParam: {
        const int j = hit.column;
        const int p = state.slotShowsPage2[static_cast<std::size_t>(k)] ? j + 5 : j;
        state.hoverTarget = state.dragTarget = TargetSlotParam;
        state.targetSlot = k;
        state.targetParam = j;
        startParameterDrag(slotParameterId(k, p), (x - (66 + 170 * j)) / 154.0);
        refresh();
        return true;
    }
    default:
        return false;
    }
}

void Input::pointerMove(int deviceX, int deviceY) {
    if (state.resizeDragging) return; // the view's corner drag
    const auto [x, y] = toLogical(deviceX, deviceY);

    if (state.dragTarget == TargetAmount) {
        if (session != nullptr) session->setEvolveAmount((x - 770) / 166.0);
        repaint();
        return;
    }

    const int evolve = state.browserOpen ? -1 : evolveButtonAt(x, y);
    int card = state.browserOpen ? browserCardAt(state, x, y) : -1;
    // A card place past the end of the list holds no card.
    if (card >= 0 && state.browserPage * browserCardsPerPage(state) + card >=
                         static_cast<int>(browserList(state, session).size()))
        card = -1;
    if (evolve != state.evolveHover || card != state.browserHover) {
        state.evolveHover = evolve;
        state.browserHover = card;
        repaint();
    }
    // The overlay covers the controls below its top edge; those above it stay in use.
    if (state.browserOpen && y >= kBrowserTop) {
        setHover(TargetNone, -1, -1);
        return;
    }

    if (state.dragTarget == TargetIntensity) {
        if (session != nullptr) session->editParameter(kParamChaos, (x - kIntensityLeft) / kIntensityWidth);
        refresh();
        return;
    }
    if (state.dragTarget == TargetSlotParam && state.targetSlot >= 0 && state.targetSlot < kMaxSlots &&
        state.targetParam >= 0) {
        const double value = (x - 170.0 * state.targetParam - 66.0) / 154.0;
        const int p = state.slotShowsPage2[static_cast<std::size_t>(state.targetSlot)] ? state.targetParam + 5
                                                                                       : state.targetParam;
        if (session != nullptr) session->editParameter(slotParameterId(state.targetSlot, p), value);
        refresh();
        return;
    }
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

    state.hoverCharacter = -1;
    int target = TargetNone;
    int fallback = TargetNone;
    for (int i = 0; i < kCharacterCount; ++i) {
        if (characterCard(i).contains(x, y)) {
            fallback = TargetCharacter;
            state.hoverCharacter = i;
        }
    }
    if (fallback == TargetNone) {
        if (kAboutLabel.contains(x, y) || state.aboutOpen)
            fallback = TargetAbout;
        else if (kDetails.contains(x, y))
            fallback = TargetDetails;
        else if (kRandom.contains(x, y))
            target = TargetRandom;
        else if (presetBar(state).prev.contains(x, y))
            target = TargetPresetPrev;
    }
    if (target == TargetNone) {
        const PresetBar bar = presetBar(state);
        const std::pair<Rect, int> order[] = {{bar.next, TargetPresetNext},  {bar.save, TargetSave},
                                              {bar.undo, TargetUndo},        {bar.redo, TargetRedo},
                                              {bar.naming, TargetName},      {bar.del, TargetDelete},
                                              {bar.name, TargetPresetName},  {kIntensity, TargetIntensity},
                                              {kSyncToggleRect, TargetSync}, {kLevelToggleRect, TargetLevel}};
        for (const auto& [rect, value] : order) {
            if (rect.contains(x, y)) {
                target = value;
                break;
            }
        }
        if (target == TargetNone) target = fallback;
    }
    if (target == TargetNone) {
        if (kScaleBox.contains(x, y))
            target = TargetScale;
        else if (kInspirationsButton.contains(x, y))
            target = TargetInspirations;
        else if (kAmountArea.contains(x, y))
            target = TargetAmount;
    }
    int slot = -1;
    int column = -1;
    if (target == TargetNone) slotHover(x, y, target, slot, column);
    setHover(target, slot, column);
}

// The control a click would use, so that what the help says is what a click does; an empty
// slot's mute and remove places do nothing, so they say nothing.
void Input::slotHover(int x, int y, int32_t& target, int& slot, int& column) const {
    const SlotControl hit = slotControlAt(x, y);
    const bool idle = hit.type == 0 && (hit.target == TargetSlotMute || hit.target == TargetSlotRemove);
    if (hit.target == TargetNone || idle) return;
    target = hit.target;
    slot = hit.slot;
    if (hit.target == TargetSlotParam) column = hit.column;
}

void Input::setHover(int32_t target, int slot, int column) {
    if (target == state.hoverTarget && slot == state.targetSlot && column == state.targetParam) return;
    state.hoverTarget = target;
    state.targetSlot = slot;
    state.targetParam = column;
    repaint();
}

void Input::endPress() {
    if (session != nullptr) session->endGesture();
    state.hoverTarget = state.dragTarget = TargetNone;
    state.targetSlot = state.targetParam = -1;
}

void Input::buttonUp() {
    endPress();
    repaint();
}

void Input::captureLost() {
    if (session != nullptr) session->endGesture();
    state.dragTarget = TargetNone;
    state.targetSlot = state.targetParam = -1;
}

void Input::wheel(double distance) {
    if (state.browserOpen) {
        const int pages = browserPageCount(state, session);
        const int page = state.browserPage + (distance > 0 ? -1 : 1);
        state.browserPage = std::clamp(page, 0, pages - 1);
        repaint();
        return;
    }
    if (state.presetListOpen && !state.presetEntries.empty()) {
        const int scroll = state.presetListScroll + (distance > 0 ? -3 : 3);
        state.presetListScroll = std::clamp(scroll, 0, presetListMaxScroll(state));
        repaint();
    }
}

// ---- Keyboard ----

bool Input::keyDown(Key key, bool control, bool shift) {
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
        if (key == Key::Y || shift)
            session->redo();
        else
            session->undo();
        refresh();
        return true;
    }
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
        state.presetFind.clear();
        state.presetFindMatch = -1;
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
    if (!state.nameEditing && state.presetListOpen) return findInPresetList(ch);
    if (!state.nameEditing) return false;
    if (ch == 10 || ch == 13) {
        commitNaming();
        return true;
    }
    if (ch == 8) {
        if (!state.nameEditBuffer.empty()) state.nameEditBuffer.pop_back();
    } else if (ch == 27) {
        state.nameEditing = false;
    } else if (ch >= 32 && ch <= 126) {
        if (state.nameEditBuffer.size() < kNameLimit) {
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
        state.presetSelection = position;
    }
    refreshSnapshot(state, session);
}

void Input::stepPreset(int direction) {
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
            generateChain(chain, preset->seed, preset->chaos, characterProfile(preset->character));
            char summary[kEntryDetailLength + 1];
            chainSummary(chain, summary, sizeof summary);
            state.presetEntries.push_back({preset->name, summary, preset->character, index >= factory});
        }
    }
    state.presetListScroll = 0;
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
        if (state.presetFind.empty()) return true;
        state.presetFind.pop_back();
    } else if (ch >= 32 && ch <= 126) {
        // A space first would find nothing a user means.
        if (state.presetFind.empty() && ch == ' ') return true;
        if (state.presetFind.size() < kNameLimit) state.presetFind.push_back(static_cast<char>(ch));
    } else {
        return false;
    }
    state.presetFindMatch = presetListFind(state, state.presetFind);
    if (state.presetFindMatch >= 0) presetListReveal(state, state.presetFindMatch, true);
    repaint();
    return true;
}

bool Input::userPresetSelected(int& userIndex) {
    rebuildPresetOrder();
    userIndex = session != nullptr ? userPresetIndexAt(state, *session, selectedPresetPosition()) : -1;
    return userIndex >= 0;
}

void Input::beginNaming(bool rename) {
    if (state.nameEditing) {
        refresh();
        return;
    }
    int userIndex = -1;
    const bool user = userPresetSelected(userIndex);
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
    state.nameSelected = true;
    state.nameEditing = true;
    refresh();
}

void Input::commitNaming() {
    state.nameEditing = false;
    if (!state.nameEditBuffer.empty() && session != nullptr) {
        int userIndex = -1;
        const bool renames = state.nameRenames && userPresetSelected(userIndex);
        const int saved = renames ? session->renameUserPreset(userIndex, state.nameEditBuffer)
                                  : session->saveUserPreset(state.nameEditBuffer);
        rebuildPresetOrder();
        if (saved >= 0) state.presetSelection = session->factoryPresetList().size() + saved;
    }
    state.nameRenames = false;
    refresh();
}

void Input::deleteSelectedPreset() {
    int userIndex = -1;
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
    if (session == nullptr || slot < 0 || slot >= kMaxSlots) return;
    host.openMenu(buildModulePicker(), modulePickerPoint(slot, state.detailsShown),
                  [this, slot](int command) {
                      // The menu took the release of the press that opened it.
                      endPress();
                      if (applyModuleCommand(*session, slot, command))
                          refresh();
                      else
                          repaint();
                  });
}

void Input::openScaleMenu() {
    host.openMenu(buildScaleMenu(state.scale), scaleMenuPoint(), [this](int command) {
        endPress();
        applyScaleCommand(command);
        repaint();
    });
}

void Input::applyScaleCommand(int command) {
    if (command == kCommandFitScale)
        host.applyScale(host.fitScale(), true);
    else if (command == kCommandResetScale)
        host.applyScale(1.0, true);
    else if (command >= 75 && command <= 200 && command % 25 == 0)
        host.applyScale(command / 100.0, true);
}

} // namespace tovik::editor
