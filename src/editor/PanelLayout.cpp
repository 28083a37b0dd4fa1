/*
 * Turns a logical point into the control it reaches by walking the prebuilt layout tables for the
 * current details setting, layer by layer, so the first layer that answers wins. Presses try the
 * scale box, then the browser overlay and evolve row, the about panel, the preset list, the press
 * table and finally the slot cards. Hover reads the hover table, lets the open about panel take
 * most points, and falls back to the slot cards, dropping slot places that a click would ignore.
 */
#include "editor/PanelLayout.h"

#include "editor/PresetList.h"

#include <cmath>

namespace tovik::editor {

namespace {

// The first rectangle in table order that holds the point wins, so a table's order settles
// overlaps; with no match the hit stays TargetNone with index -1.
template <std::size_t N> PanelHit firstAt(const std::array<TargetPlace, N>& places, int x, int y) {
    for (const TargetPlace& place : places)
        if (place.rect.contains(x, y)) return {place.target, place.index};
    return {};
}

// An unknown module or an empty slot (type 0) counts as having no values, so it gets no value
// columns and no page switch.
int paramCount(int type) {
    const ModuleDescriptor* module = findModule(type);
    return module != nullptr ? module->paramCount : 0;
}

PanelHit browserTargetAt(const BrowserLayout& browser, int cards, int x, int y) {
    const Rect& panel = browser.panel;
    // Beside the overlay, from its top edge down, a press closes it as CLOSE does.
    if (browser.close.contains(x, y) || (y >= panel.top && (x < panel.left || x >= panel.right)))
        return {TargetBrowserClose};
    if (browser.tab.contains(x, y)) return {TargetBrowserTab};
    if (browser.pagePrev.contains(x, y)) return {TargetBrowserPagePrev};
    if (browser.pageNext.contains(x, y)) return {TargetBrowserPageNext};
    // Only the cards the page actually shows are tried, and never more than the fixed card places.
    for (int w = 0; w < cards && w < kBrowserCardPlaces; ++w) {
        // The star and MORPH TO lie on the card, so they are tried first.
        if (browser.star[w].contains(x, y)) return {TargetBrowserStar, w};
        if (browser.morphTo[w].contains(x, y)) return {TargetBrowserMorphTo, w};
        if (browser.card[w].contains(x, y)) return {TargetBrowserCard, w};
    }
    // The overlay swallows the rest of its area; the controls above it stay usable.
    if (y >= panel.top) return {TargetBrowserBackdrop};
    return {};
}

// While the about panel is open these keep their own highlight; the pointer is on the panel
// everywhere else.
bool keepsHoverOverAbout(int32_t target) {
    switch (target) {
    case TargetCharacter:
    case TargetPresetNext:
    case TargetSave:
    case TargetUndo:
    case TargetRedo:
    case TargetName:
    case TargetDelete:
    case TargetPresetName:
    case TargetIntensity:
    case TargetSync:
    case TargetLevel:
        return true;
    default:
        return false;
    }
}

} // namespace

// Uses floor rather than truncation so that points left of or above the panel stay negative: at
// scale 2, device x -1 gives -0.5 and then -1, not 0; device x 301 at scale 1.5 gives 200.
Point logicalPoint(int deviceX, int deviceY, double scale) {
    const double s = scale > 0.0 ? scale : 1.0;
    return {static_cast<int>(std::floor(deviceX / s)), static_cast<int>(std::floor(deviceY / s))};
}

bool isSlotTarget(int32_t target) {
    switch (target) {
    case TargetSlotParam:
    case TargetSlotLock:
    case TargetSlotRemove:
    case TargetSlotMute:
    case TargetSlotModule:
    case TargetSlotPage:
        return true;
    default:
        return false;
    }
}

bool isBrowserTarget(int32_t target) {
    // The range test depends on the target values from TargetEvolve to TargetBrowserBackdrop being
    // consecutive.
    return (target >= TargetEvolve && target <= TargetBrowserBackdrop) || target == TargetBrowserMorphTo ||
           target == TargetInspirations || target == TargetAmount;
}

PanelHit slotTargetAt(const EditorState& state, const PanelContents& contents, int x, int y) {
    PanelHit hit;
    const PanelLayout& layout = panelLayout(state);
    for (int k = 0; k < kMaxSlots; ++k) {
        const SlotCardLayout& s = layout.slot[k];
        // Only the first card holding the point is examined; over its bare area the hit returns
        // TargetNone but still carries the slot index and type.
        if (!s.card.contains(x, y)) continue;
        hit.index = k;
        hit.type = contents.slotType[k];
        if (s.mute.contains(x, y))
            hit.target = TargetSlotMute;
        else if (s.lock.contains(x, y))
            hit.target = TargetSlotLock;
        else if (s.remove.contains(x, y))
            hit.target = TargetSlotRemove;
        else if (state.detailsShown && paramCount(hit.type) > 5 && s.page.contains(x, y))
            hit.target = TargetSlotPage;
        else if (s.name.contains(x, y) || hit.type == 0)
            hit.target = TargetSlotModule;
        else if (state.detailsShown) {
            // On page 2, column j reaches value j + 5: for a seven-value module, columns 0 and 1
            // reach values 5 and 6 and columns 2 to 4 reach nothing.
            for (int j = 0; j < kSlotColumns; ++j) {
                const int p = state.slotShowsPage2[static_cast<std::size_t>(k)] ? j + 5 : j;
                if (p >= paramCount(hit.type) || !s.column[j].contains(x, y)) continue;
                hit.target = TargetSlotParam;
                hit.column = j;
            }
        }
        return hit;
    }
    return hit;
}

PanelHit pressTargetAt(const EditorState& state, const PanelContents& contents, int x, int y) {
    const PanelLayout& layout = panelLayout(state);
    if (layout.scaleBox.contains(x, y)) return {TargetScale};
    // With the about panel open, the browser and the evolve row are skipped, and every point
    // except the scale box yields TargetAboutPanel.
    if (!state.aboutOpen) {
        if (state.browserOpen) {
            const PanelHit hit = browserTargetAt(layout.browser, contents.browserCards, x, y);
            if (hit.target != TargetNone) return hit;
        }
        const PanelHit hit = firstAt(layout.evolvePlaces, x, y);
        if (hit.target != TargetNone) return hit;
    }
    if (state.aboutOpen) return {TargetAboutPanel};
    if (layout.about.contains(x, y)) return {TargetAbout};
    // The list's header line and the user section's header are rows that choose nothing.
    if (state.presetListOpen && presetListArea(state).contains(x, y))
        return {TargetPresetListRow, presetListRowAt(state, x, y)};
    const PanelHit hit = firstAt(layout.pressPlaces, x, y);
    return hit.target != TargetNone ? hit : slotTargetAt(state, contents, x, y);
}

PanelHit hoverTargetAt(const EditorState& state, const PanelContents& contents, int x, int y) {
    const PanelHit hit = firstAt(panelLayout(state).hoverPlaces, x, y);
    // This runs before the TargetNone check, so with the about panel open even a point over no
    // control reports TargetAbout.
    if (state.aboutOpen && !keepsHoverOverAbout(hit.target)) return {TargetAbout};
    if (hit.target != TargetNone) return hit;
    // What the help says is what a click does: an empty slot's mute and remove places do
    // nothing, so they say nothing.
    const PanelHit slot = slotTargetAt(state, contents, x, y);
    // An empty slot's mute and remove places yield an empty hit instead of a slot target.
    const bool idle = slot.type == 0 && (slot.target == TargetSlotMute || slot.target == TargetSlotRemove);
    return slot.target == TargetNone || idle ? PanelHit{} : slot;
}

} // namespace tovik::editor
