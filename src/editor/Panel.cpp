/*
 * Paints the whole editor panel in logical units from EditorState and an optional SoundSession.
 * paintPanel fills the background and then draws each region in order: header, random button with
 * its animated scene, character cards, chain with morph and intensity, the evolve row, the SYNC
 * and LEVEL switches, the slot cards, the preset bar and the footer. The preset list, About panel
 * and browser come last so they cover what lies beneath. A Look with the current character's
 * colours is worked out once per paint and passed down. Most values come from state.snapshot,
 * while mute flags, lock bits and undo/redo availability are read live from the session.
 */
#include "editor/Panel.h"

#include "editor/Browser.h"
#include "editor/Drawing.h"
#include "editor/HoverHelp.h"
#include "editor/LevelControls.h"
#include "editor/PanelLayout.h"
#include "editor/PanelText.h"
#include "editor/PresetList.h"
#include "editor/Scenes.h"
#include "editor/SyncControls.h"
#include "model/Catalogue.h"
#include "model/Chain.h"
#include "model/ParameterCodec.h"
#include "session/SoundSession.h"
#include "tovik/Version.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace tovik::editor {

namespace {

constexpr Rgb kButtonPink{255, 90, 130};
// Fill behind the preset name while it is selected during naming, so typing replaces it.
constexpr Rgb kNameSelection{52, 86, 148};

// hovered is pointer-only; hot is also true for the control being dragged, so a slider stays lit
// after the pointer slides off it.
bool hovered(const EditorState& state, int32_t target) {
    return state.hoverTarget == target;
}

bool hot(const EditorState& state, int32_t target) {
    return state.hoverTarget == target || state.dragTarget == target;
}

// The scene's cells live as long as the module: the panel paints on the user-interface thread
// only, one editor at a time, and a scene must not allocate while it animates.
CellBatch* sceneBatch() {
    // Built once on first use. If the allocation throws, the pointer stays null and the random
    // button is drawn without its scene, so paint itself never throws.
    static std::unique_ptr<CellBatch> batch = [] {
        try {
            return std::make_unique<CellBatch>();
        } catch (...) {
            return std::unique_ptr<CellBatch>();
        }
    }();
    return batch.get();
}

// What the panel reads from the session for one paint.
struct Look {
    int character = 1;      // the session's character, 1 without a session
    int sceneCharacter = 1; // the character parameter's value
    Rgb accent;
    Rgb dark;
};

// Without a session, character stays 1 and sceneCharacterOf also gives 1, so the panel still
// paints in one character's colours.
Look lookOf(const SoundSession* session) {
    Look look;
    if (session != nullptr) look.character = session->currentCharacter();
    look.sceneCharacter = sceneCharacterOf(session);
    look.accent = characterAccent(look.character);
    look.dark = characterDark(look.character);
    return look;
}

void roundOutline(Canvas& canvas, const Rect& rect, Rgb colour, double pen = 1.0) {
    // A null fill pointer draws only the outline, with corner radii of 10.
    canvas.roundRect(rect, 10, 10, nullptr, &colour, pen);
}

// A positive by shrinks the rectangle: inset({0, 0, 100, 40}, 4) is {4, 4, 96, 36}.
Rect inset(const Rect& rect, int by) {
    return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

void paintHeader(Canvas& canvas, const PanelLayout& layout) {
    fillBox(canvas, layout.header, palette::HeaderFill);
    fillBox(canvas, layout.headerRule, palette::Outline);
    canvas.text(layout.title, "TOVIK DICEWRIGHT", Font::Large, palette::TextBright, TextPlace::Left);
    canvas.text(layout.subtitle, "CREATIVE EFFECT CHAIN / " TOVIK_VERSION_SHORT, Font::Normal,
                palette::TextDim, TextPlace::Right);
}

void paintRandomButton(Canvas& canvas, EditorState& state, const PanelLayout& layout, const Look& look) {
    const bool isHot = hot(state, TargetRandom);
    // Hot insets by 2 instead of 4, so the button grows by 2 on each side while hovered or
    // dragged.
    const int d = isHot ? 0 : 2;
    const Rect button = inset(layout.random, 2 + d);
    // Two rings just outside the button, each tinted toward the accent by g. With an accent red of
    // 255, the idle outer ring (k = 2, g = 48) has red 18 + 48 = 66. The largest channel, 24 +
    // 140, still fits in uint8_t.
    for (int k = 2; k >= 1; --k) {
        const int g = k * (isHot ? 70 : 24);
        const Rgb glow{static_cast<uint8_t>(18 + look.accent.r * g / 255),
                       static_cast<uint8_t>(16 + look.accent.g * g / 255),
                       static_cast<uint8_t>(24 + look.accent.b * g / 255)};
        canvas.rectOutline({button.left - k, button.top - k, button.right + k, button.bottom + k}, glow, 1.0);
    }
    if (isHot) {
        canvas.rectOutline(button, look.accent, 2.0);
    } else {
        canvas.rectOutline(button, palette::Outline, 1.0);
    }
    if (CellBatch* batch = sceneBatch()) {
        // The scene is placed by the fixed scene constants, not by the layout. It animates from
        // state.animationFrame, so it changes only when the caller repaints with a new frame
        // number.
        drawScene(canvas, *batch, kSceneX, kSceneY, kSceneCols, kSceneRows, kSceneCell, look.sceneCharacter,
                  static_cast<uint32_t>(state.animationFrame));
    }
    canvas.text(layout.randomTitle, "R A N D O M", Font::Large, isHot ? look.accent : palette::TextBright,
                TextPlace::Centre);
    canvas.text(layout.randomHint, "press to explore another possibility", Font::Small, palette::TextDim,
                TextPlace::Centre);
}

void paintCharacterCards(Canvas& canvas, const EditorState& state, const PanelLayout& layout,
                         const Look& look) {
    for (int i = 0; i < kCharacterCount; ++i) {
        const Rect& card = layout.character[i];
        // look.character comes from the session, not from the hover, so the selected card always
        // shows the current sound's character.
        const bool selected = i == look.character;
        const bool isHovered = hovered(state, TargetCharacter) && state.hoverCharacter == i;
        fillBox(canvas, card,
                selected    ? characterDark(i)
                : isHovered ? palette::CardHover
                            : palette::CardFill);
        roundOutline(canvas, card, selected || isHovered ? characterAccent(i) : palette::Outline,
                     selected ? 2.0 : 1.0);
        drawCharacterIcon(canvas, {card.left + 6, card.top + 9, card.left + 22, card.top + 25}, i,
                          selected ? characterAccent(i) : palette::TextDim);
        // substr copies at most 31 bytes of the name, so a longer name is cut there before
        // drawing.
        const std::string name = std::string(characterName(i)).substr(0, 31);
        canvas.text({card.left + 28, card.top, card.right - 4, card.bottom}, name,
                    selected ? Font::Normal : Font::Small,
                    selected || isHovered ? palette::TextBright : palette::TextDim, TextPlace::Left);
    }
}

// The switches of the signal-path row: lit in the character's colour while on.
void paintSwitch(Canvas& canvas, const EditorState& state, const Look& look, const Rect& box, int32_t target,
                 const char* label, bool on) {
    const bool isHovered = hovered(state, target);
    // On takes precedence over hover, and hover over the idle fill, for both the fill and the
    // outline.
    fillBox(canvas, box, on ? look.dark : isHovered ? palette::CardHover : palette::CardFill);
    roundOutline(canvas, box, on || isHovered ? look.accent : palette::Outline, on ? 2.0 : 1.0);
    canvas.text(box, label, Font::Small, on ? look.accent : palette::TextDim, TextPlace::Centre);
}

void paintSyncToggle(Canvas& canvas, const EditorState& state, const PanelLayout& layout, const Look& look) {
    const bool on = state.snapshot.sync;
    paintSwitch(canvas, state, look, layout.sync, TargetSync, "SYNC", on);
    // A status message shares the row and says more just then.
    const std::string note = state.statusMessage.empty() ? syncNoteText(on) : std::string();
    if (!note.empty()) canvas.text(layout.syncNote, note, Font::Small, palette::TextDim, TextPlace::Right);
}

// MORPH from the sound (A) to its target (B), the target's chain and SWAP; without a target the
// slider still moves the parameter, so it stays usable, only dimmed.
void paintMorph(Canvas& canvas, const EditorState& state, const PanelLayout& layout, const Look& look) {
    const PanelSnapshot& snap = state.snapshot;
    // A sound counts as having a target exactly when its target summary is non-empty.
    const bool target = !snap.targetSummary.empty();
    canvas.text(layout.morphLabel, "MORPH", Font::Small, palette::TextDim, TextPlace::Left);
    canvas.text(layout.morphA, "A", Font::Normal, palette::TextDim, TextPlace::Centre);
    canvas.text(layout.morphB, "B", Font::Normal, target ? palette::TextBright : palette::TextDim,
                TextPlace::Centre);
    drawSlider(canvas, layout.morphSlider, snap.morph, hot(state, TargetMorph),
               target ? look.accent : palette::TextDim);
    canvas.text(layout.morphTarget, target ? snap.targetSummary : std::string("NO TARGET"), Font::Small,
                target ? palette::TextOnTint : palette::TextDim, TextPlace::LeftEllipsis);
    // SWAP is an action, not a state, so it is always drawn as off and lights only on hover.
    paintSwitch(canvas, state, look, layout.swap, TargetSwap, "SWAP", false);
}

void paintChainAndIntensity(Canvas& canvas, const EditorState& state, const PanelLayout& layout,
                            const Look& look) {
    canvas.text(layout.pathTitle, "SIGNAL PATH  /  SERIES", Font::Normal, palette::TextDim,
                TextPlace::LeftBottom);
    canvas.text(layout.chainSummary, state.snapshot.chainSummary, Font::Large, palette::TextBright,
                TextPlace::LeftTopEllipsis);
    paintMorph(canvas, state, layout, look);

    canvas.text(layout.intensityLabel, "INTENSITY", Font::Normal, palette::TextDim, TextPlace::Left);
    // The readout and the slider both show snapshot.chaos, so they always agree.
    canvas.text(layout.intensityValue, percentText(state.snapshot.chaos), Font::Normal, look.accent,
                TextPlace::Right);
    drawSlider(canvas, layout.intensitySlider, state.snapshot.chaos, hot(state, TargetIntensity),
               look.accent);

    const bool detailsHover = hovered(state, TargetDetails);
    const Rect& details = layout.details;
    fillBox(canvas, details, detailsHover ? Rgb{54, 58, 74} : Rgb{36, 38, 48});
    roundOutline(canvas, details, palette::Outline);
    canvas.text(details, state.detailsShown ? "DETAILS  -" : "DETAILS  +", Font::Normal,
                detailsHover ? Rgb{232, 236, 246} : palette::TextDim, TextPlace::Centre);
}

void paintLock(Canvas& canvas, const EditorState& state, const Look& look, int k, const Rect& box,
               bool locked) {
    // Colour precedence: locked uses the accent, then hover uses bright text, otherwise a fixed
    // grey.
    const bool isHovered = hovered(state, TargetSlotLock) && state.targetSlot == k;
    drawPadlock(canvas, box, locked,
                locked      ? look.accent
                : isHovered ? palette::TextBright
                            : Rgb{110, 110, 126});
}

void paintSlotDetails(Canvas& canvas, const EditorState& state, const Look& look, int k,
                      const SlotCardLayout& slot, int type) {
    const ModuleDescriptor* module = findModule(type);
    // An unknown type gives zero parameters: no page toggle and no rows, but the remove button is
    // still drawn.
    const int paramCount = module != nullptr ? module->paramCount : 0;
    const bool page2 = state.slotShowsPage2[static_cast<size_t>(k)];
    // The page toggle appears only when details are shown and the module has more than the five
    // rows a card holds.
    if (state.detailsShown && paramCount > 5) {
        const Rect& page = slot.page;
        fillBox(canvas, page, palette::CardHover);
        canvas.text(page,
                    !page2      ? "PARAMS  1/2 >"
                    : type == 6 ? "ANGEL  2/2 >"
                                : "MORE  2/2 >",
                    Font::Small, look.accent, TextPlace::Centre);
    }
    if (state.detailsShown) {
        for (int j = 0; j < 5; ++j) {
            // Page 2 shows parameters 5..9. With 7 parameters, page 2 fills rows 0 and 1
            // (parameters 5 and 6) and leaves rows 2..4 empty.
            const int p = page2 ? j + 5 : j;
            if (p >= paramCount) {
                continue;
            }
            const ParamDescriptor param = paramDescriptor(type, p);
            const float value = state.snapshot.slotValues[k][p];
            canvas.text(slot.label[j], std::string(param.name != nullptr ? param.name : "").substr(0, 23),
                        Font::Small, palette::TextDim, TextPlace::LeftBottom);
            // With sync on, the readout is built from this value together with the slot's
            // parameter 1 and the readout tempo. An empty result falls back to the plain readout
            // in dim text; a synced readout is drawn in the accent.
            const std::string synced =
                state.snapshot.sync
                    ? syncedValueText(type, p, value, state.snapshot.slotValues[k][1], readoutTempo())
                    : std::string();
            canvas.text(slot.readout[j], synced.empty() ? plainValueText(param, value) : synced, Font::Small,
                        synced.empty() ? palette::TextDim : look.accent, TextPlace::Right);
            // Only a drag lights a parameter slider; hovering it does not.
            const bool active =
                state.dragTarget == TargetSlotParam && state.targetSlot == k && state.targetParam == p;
            drawSlider(canvas, slot.slider[j], value, active, active ? Rgb{200, 224, 255} : look.accent);
        }
    }
    const bool removeHover = hovered(state, TargetSlotRemove) && state.targetSlot == k;
    const Rect& remove = slot.remove;
    fillBox(canvas, remove, removeHover ? Rgb{92, 36, 40} : Rgb{44, 32, 36});
    roundOutline(canvas, remove, removeHover ? Rgb{214, 92, 92} : Rgb{74, 54, 58});
    drawCross(canvas, remove, removeHover ? Rgb{255, 226, 226} : Rgb{170, 126, 130}, 1.5);
}

void paintSlots(Canvas& canvas, const EditorState& state, const PanelLayout& layout, const Look& look,
                const SoundSession* session) {
    // Bit k of the session's lock mask is slot k's lock; with no session every slot is drawn
    // unlocked.
    const uint32_t locks = session != nullptr ? session->lockMask() : 0;
    for (int k = 0; k < kMaxSlots; ++k) {
        const SlotCardLayout& slot = layout.slot[k];
        // Stops at the first card that would cross slotsBottom, so later slots are not drawn in a
        // shorter layout.
        if (slot.card.bottom > layout.slotsBottom) {
            break;
        }
        const float rawType = state.snapshot.slotType[k];
        // The slot type is stored as a float and rounded: 5.6 gives 6, 0.4 gives 0, and NaN,
        // infinity or anything outside 1..17 is treated as an empty slot.
        int type = std::isfinite(rawType) ? static_cast<int>(rawType + 0.5f) : 0;
        if (type < 1 || type > 17) {
            type = 0;
        }
        // The mute flag is read live from the session at the 0.5 threshold, not from the snapshot.
        const bool muted = session != nullptr && session->parameter(muteParamId(k)) >= 0.5;
        const bool locked = ((locks >> k) & 1u) != 0;
        // An occupied first slot gets its name in the accent colour unless it is muted.
        const bool first = k == 0 && type != 0;

        char number[8];
        // Two-digit numbering starting at 1: slot 0 shows "01".
        std::snprintf(number, sizeof number, "%02d", k + 1);
        canvas.text(slot.number, number, Font::Small, palette::TextDim, TextPlace::Centre);
        fillBox(canvas, slot.card, palette::CardFill);

        const Rect& pill = slot.mute;
        fillBox(canvas, pill, muted ? palette::HeaderFill : look.dark);
        canvas.text(pill,
                    type == 0 ? "EMPTY"
                    : muted   ? "MUTED"
                              : "ACTIVE",
                    Font::Small, muted ? palette::TextDim : look.accent, TextPlace::Centre);

        paintLock(canvas, state, look, k, slot.lock, locked);

        const Rect& name = slot.name;
        // An empty slot shows only the add prompt; it has no details and no remove button.
        if (type == 0) {
            canvas.text(name, "+  ADD AN EFFECT", Font::Normal, palette::TextDim, TextPlace::Left);
            continue;
        }
        canvas.text(name, moduleName(type), Font::Normal,
                    muted   ? palette::TextDim
                    : first ? look.accent
                            : palette::TextBright,
                    TextPlace::Left);
        paintSlotDetails(canvas, state, look, k, slot, type);
    }
}

// Without a session, undo and redo are drawn disabled.
bool undoAvailable(const SoundSession* session) {
    return session != nullptr && session->canUndo();
}

bool redoAvailable(const SoundSession* session) {
    return session != nullptr && session->canRedo();
}

// Only a user preset can be deleted.
bool deleteAvailable(const EditorState& state, const SoundSession* session) {
    // Deletion is offered only when the current position maps to a user preset index of 0 or
    // above.
    return session != nullptr && userPresetIndexAt(state, *session, state.snapshot.presetPosition) >= 0;
}

void paintBottomBar(Canvas& canvas, const EditorState& state, const PanelLayout& layout, const Look& look,
                    const SoundSession* session) {
    const PresetBarLayout& bar = layout.bar;
    drawButton(canvas, bar.prev, "<", hovered(state, TargetPresetPrev));
    drawButton(canvas, bar.next, ">", hovered(state, TargetPresetNext));
    const bool canDelete = deleteAvailable(state, session);
    // A disabled button never lights, even when the pointer is on it.
    drawButton(canvas, bar.del, "DEL", canDelete && hovered(state, TargetDelete), canDelete);

    const bool canUndo = undoAvailable(session);
    const bool canRedo = redoAvailable(session);
    drawButton(canvas, bar.undo, kUndoGlyph, canUndo && hovered(state, TargetUndo), canUndo);
    drawButton(canvas, bar.redo, kRedoGlyph, canRedo && hovered(state, TargetRedo), canRedo);

    const Rect& nameButton = bar.naming;
    // The NAME button stops reacting to hover while a name is being edited.
    const bool nameHot = hovered(state, TargetName) && !state.nameEditing;
    fillBox(canvas, nameButton, nameHot ? palette::CardHover : palette::CardFill);
    roundOutline(canvas, nameButton, nameHot ? look.accent : palette::Outline);
    canvas.text(nameButton, "NAME", Font::Small, state.nameEditing ? palette::TextDim : palette::TextBright,
                TextPlace::Centre);

    const Rect& save = bar.save;
    // Hover swaps the accent fill for the dark one; textOn picks a text colour readable on
    // whichever fill is used.
    const Rgb saveFill = hovered(state, TargetSave) ? look.dark : look.accent;
    fillBox(canvas, save, saveFill);
    roundOutline(canvas, save, palette::Outline);
    canvas.text(save, state.nameEditing ? "SAVE" : "SAVE AS", Font::Normal, textOn(saveFill),
                TextPlace::Centre);

    const Rect& nameBox = bar.name;
    fillBox(canvas, nameBox,
            state.presetListOpen ? look.dark
            : state.nameEditing  ? Rgb{24, 30, 40}
                                 : palette::HeaderFill);
    roundOutline(canvas, nameBox, state.presetListOpen || state.nameEditing ? look.accent : palette::Outline);
    std::string shown = state.snapshot.shownPresetName;
    if (state.nameEditing && state.nameSelected) {
        // The offered name, selected as a text field selects it: typing replaces it.
        const int width = static_cast<int>(std::ceil(canvas.textWidth(shown, Font::Normal)));
        const Rect& text = bar.nameText;
        fillBox(canvas, {text.left - 2, text.top + 5, std::min(text.left + width + 2, 480), text.bottom - 5},
                kNameSelection);
    } else if (state.nameEditing) {
        // The caret is appended only to the local copy; the snapshot's name is not changed.
        shown += '_';
    }
    // Colour precedence: editing or a known preset position gives bright text, then an open list
    // gives tinted text, otherwise dim.
    canvas.text(bar.nameText, shown, Font::Normal,
                state.nameEditing || state.snapshot.presetPosition >= 0 ? palette::TextBright
                : state.presetListOpen                                  ? palette::TextOnTint
                                                                        : palette::TextDim,
                TextPlace::Left);

    const Rgb toggleFill = state.presetListOpen ? look.accent : Rgb{52, 52, 66};
    fillBox(canvas, bar.listTab, toggleFill);
    canvas.text(bar.listGlyph, state.presetListOpen ? kListOpenGlyph : kListClosedGlyph, Font::Normal,
                textOn(toggleFill), TextPlace::Centre);

    canvas.text(
        bar.counter,
        presetCounterText(state.snapshot.presetPosition, static_cast<int>(state.presetIndexList.size())),
        Font::Small, state.presetListOpen ? palette::TextOnTint : palette::TextDim, TextPlace::Right);
}

void paintPresetPopup(Canvas& canvas, const EditorState& state, const Look& look) {
    const int n = static_cast<int>(state.presetEntries.size());
    // visible is the number of rows the popup can show, rows is the total list length, and
    // presetListScroll is the first list row drawn.
    const int visible = presetListVisibleRows(state);
    const int rows = presetListRowCount(state);
    const Rect popup = presetListArea(state);
    // A near-black copy offset by 3 units acts as a drop shadow behind the popup.
    fillBox(canvas, {popup.left + 3, popup.top + 3, popup.right + 3, popup.bottom + 3}, Rgb{8, 8, 12});
    fillBox(canvas, popup, Rgb{22, 22, 28});
    roundOutline(canvas, popup, look.accent);
    int firstShown = -1;
    int lastShown = -1;
    for (int r = 0; r < visible; ++r) {
        const int listRow = state.presetListScroll + r;
        // Stops at the first row past the end of the list, leaving the rest of the popup empty.
        if (listRow < 0 || listRow >= rows) {
            break;
        }
        const Rect area = presetListRow(state, r);
        const Rect row{area.left + 1, area.top, area.right - 1, area.bottom};
        const int e = presetListEntryOfRow(state, listRow);
        // A negative entry is the heading row rather than a preset: a rule, the caption, then a
        // second rule.
        if (e < 0) {
            // The user's own presets start here.
            const int mid = (row.top + row.bottom) / 2;
            canvas.line({74, mid + 1}, {200, mid + 1}, look.accent, 1.0);
            canvas.text({210, row.top, 520, row.bottom}, "YOUR PRESETS", Font::Small, palette::TextBright,
                        TextPlace::Left);
            // The second rule starts 10 units after the caption's measured width, so it does not
            // run through the text.
            const int after =
                210 + static_cast<int>(std::ceil(canvas.textWidth("YOUR PRESETS", Font::Small))) + 10;
            canvas.line({after, mid + 1}, {720, mid + 1}, look.accent, 1.0);
            continue;
        }
        // Records the first and last presets actually drawn, so the header can report the shown
        // range.
        firstShown = firstShown < 0 ? e : firstShown;
        lastShown = e;
        const PresetListEntry& entry = state.presetEntries[static_cast<size_t>(e)];
        const bool current = e == state.snapshot.presetPosition;
        const bool found = e == state.presetFindMatch;
        // The current preset is filled with its own character's dark colour. The search match and
        // the hovered row get the hover fill, and the match also gets an outline.
        if (current) {
            fillBox(canvas, row, characterDark(entry.character));
        } else if (found || e == state.presetListHoverRow) {
            fillBox(canvas, row, palette::CardHover);
        }
        if (found) {
            roundOutline(canvas, row, look.accent);
        }
        // A thin bar in the entry's character accent marks each preset row.
        fillBox(canvas, {69, row.top + 5, 72, row.bottom - 5}, characterAccent(entry.character));
        canvas.text({79, row.top, 317, row.bottom}, entry.name, Font::Normal,
                    current ? palette::TextBright : Rgb{200, 200, 212}, TextPlace::Left);
        canvas.text({303, row.top, 719, row.bottom}, entry.chainSummary, Font::Small,
                    current ? palette::TextOnTint : palette::TextDim, TextPlace::RightEllipsis);
    }
    // The search line at the popup's top is dim while the search is empty.
    canvas.text({74, popup.top + 2, 400, popup.top + 20},
                presetFindText(state.presetFind, state.presetFindMatch >= 0), Font::Small,
                state.presetFind.empty() ? palette::TextDim : palette::TextBright, TextPlace::LeftEllipsis);
    canvas.text({400, popup.top + 2, 722, popup.top + 20}, presetPopupHeader(n, firstShown, lastShown),
                Font::Small, palette::TextDim, TextPlace::Right);
}

void paintFooter(Canvas& canvas, const EditorState& state, const PanelLayout& layout) {
    const int h = layout.height;
    // What the control under the pointer does takes the line while the pointer is on one.
    const std::string help = hoverHelpText(state);
    canvas.text(layout.footerHelp, help.empty() ? statusLineText(state.snapshot.activeModules) : help,
                Font::Small, palette::TextDim, TextPlace::LeftBottom);

    const Rect& scaleBox = layout.scaleBox;
    fillBox(canvas, scaleBox, palette::CardFill);
    roundOutline(canvas, scaleBox, palette::Outline);
    canvas.text(scaleBox, scaleText(state.scale), Font::Small, palette::TextBright, TextPlace::Centre);

    canvas.text(layout.resizeNote,
                state.resizeRefused ? "HOST DID NOT ACCEPT RESIZE" : "DRAG CORNER TO RESIZE", Font::Small,
                palette::TextDim, TextPlace::Right);
    for (int m = 0; m < 3; ++m) {
        // Three diagonal strokes form the resize grip near the bottom-right corner. For m = 0 the
        // stroke runs from (953, h - 6) to (954, h - 7); for m = 2 it runs from (941, h - 6) to
        // (954, h - 19).
        canvas.line({953 - 6 * m, h - 6}, {954, h - 7 - 6 * m}, palette::TextDim, 1.0);
    }
    canvas.text(layout.about, "ABOUT", Font::Small,
                hovered(state, TargetAbout) ? Rgb{232, 236, 246} : palette::TextDim, TextPlace::Right);
}

void paintAbout(Canvas& canvas, const EditorState& state, const PanelLayout& layout, const Look& look) {
    const Rect& panel = layout.aboutPanel;
    fillBox(canvas, panel, Rgb{24, 26, 34});
    roundOutline(canvas, panel, look.accent);
    canvas.text(layout.aboutTitle, "TOVIK DICEWRIGHT", Font::Large, palette::TextBright, TextPlace::Left);
    for (int i = 0; i < kAboutLineCount; ++i) {
        // A label line pads its label with spaces to a column; in a proportional face spaces do
        // not make a column, so the value is set at a fixed x instead.
        const std::string_view line = kAboutLines[i];
        // Splits at the first double space. "Format  stereo" has gap 6 and value 8, so "Format" is
        // drawn at x = 144 and "stereo" at x = 264.
        const size_t gap = line.find("  ");
        const size_t value = gap == std::string_view::npos ? gap : line.find_first_not_of(' ', gap);
        // Rows are 24 units tall and start at y = 216.
        const int top = 216 + 24 * i;
        // A line that starts with a double space, or has only spaces after one, is drawn whole at
        // x = 144.
        if (gap == 0 || value == std::string_view::npos) {
            canvas.text({144, top, 816, top + 24}, line, Font::Normal, palette::TextDim, TextPlace::Left);
            continue;
        }
        canvas.text({144, top, 264, top + 24}, line.substr(0, gap), Font::Normal, palette::TextDim,
                    TextPlace::Left);
        canvas.text({264, top, 816, top + 24}, line.substr(value), Font::Normal, palette::TextDim,
                    TextPlace::Left);
    }
    const Rect& close = layout.aboutClose;
    // The close box lights with the same hover target as the footer's ABOUT text.
    fillBox(canvas, close, hovered(state, TargetAbout) ? Rgb{62, 46, 50} : Rgb{38, 40, 48});
    drawCross(canvas, close, palette::TextBright, 1.5);
}

} // namespace

void paintPanel(Canvas& canvas, EditorState& state, const SoundSession* session) {
    const Look look = lookOf(session);
    const PanelLayout& layout = panelLayout(state);
    // The background covers the layout's full height, since that height differs between layouts
    // (panelLayout takes the state, and the module picker's point depends on whether details are
    // shown).
    canvas.fillRect({0, 0, kLogicalWidth, layout.height}, palette::Background);
    paintHeader(canvas, layout);
    paintRandomButton(canvas, state, layout, look);
    paintCharacterCards(canvas, state, layout, look);
    paintChainAndIntensity(canvas, state, layout, look);
    paintEvolveRow(canvas, state, session);
    // After the row's status line, which would cover the switch.
    paintSyncToggle(canvas, state, layout, look);
    // The LEVEL switch is drawn from snapshot.level, not read live through levelOn.
    paintSwitch(canvas, state, look, layout.level, TargetLevel, "LEVEL", state.snapshot.level);
    paintSlots(canvas, state, layout, look, session);
    paintBottomBar(canvas, state, layout, look, session);
    // The overlays come last, in this order, so the browser covers the About panel, which covers
    // the preset list.
    if (state.presetListOpen) {
        paintPresetPopup(canvas, state, look);
    }
    paintFooter(canvas, state, layout);
    if (state.aboutOpen) {
        paintAbout(canvas, state, layout, look);
    }
    if (state.browserOpen) {
        paintBrowser(canvas, state, session);
    }
}

// Without a session, the scene uses character 1; a non-finite parameter value gives 0; any other
// value goes through characterFromValue.
int sceneCharacterOf(const SoundSession* session) {
    if (session == nullptr) return 1;
    const double v = session->parameter(kParamCharacter);
    return std::isfinite(v) ? characterFromValue(v) : 0;
}

} // namespace tovik::editor
