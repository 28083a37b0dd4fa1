/*
 * Builds the one-line help shown in the panel's status line from the editor state alone.
 * hoverHelpText checks the states that take over the keyboard or pointer first (name typing, the
 * about panel, the preset list, a browser card, an evolve button), then switches on hoverTarget.
 * Slot-card targets fall through to slotHelp, and a slot slider goes on to slotParamHelp, which
 * reads the module's descriptor from the catalogue and the snapshot's current value. Every result
 * is a constant text or one joined from catalogue names and formatted values, and it is empty when
 * nothing applies.
 */
#include "editor/HoverHelp.h"

#include "editor/PanelText.h"
#include "model/Catalogue.h"

#include <cmath>

namespace tovik::editor {

namespace {

// What each character mostly draws, in the order of the cards.
constexpr const char* kCharacterDraws[kCharacterCount] = {
    "gates first: chop, stutter, glitch",
    "delay, tape stop, reverse and reverb",
    "distortion, bitcrush and skew",
    "slow modulation into delay and a large reverb",
    "gentle modulation and space, never drive",
};

// Indexed by state.evolveHover; hoverHelpText checks that it lies in 0..3 before reading it.
constexpr const char* kEvolveHelp[4] = {
    "MORE RHYTHM: a variation that moves more in time; it may add a tremolo.",
    "WIDER: a variation with a wider stereo image; it may add a chorus.",
    "SOFTER: a gentler variation, with less feedback, drive and mix.",
    "WILDER: a variation with bolder values.",
};

int slotType(const EditorState& state, int slot) {
    const float stored = state.snapshot.slotType[slot];
    return std::isfinite(stored) ? clampModuleType(static_cast<int>(stored + 0.5f)) : 0;
}

std::string slotParamHelp(const EditorState& state) {
    const int slot = state.targetSlot;
    const int column = state.targetParam;
    // Six slots and five slider columns per card; a target outside them has no help.
    if (slot < 0 || slot >= 6 || column < 0 || column >= 5) return {};
    const int type = slotType(state, slot);
    // On a card's second page each column stands for the parameter five places on, so column 2
    // shows parameter 7.
    const int p = state.slotShowsPage2[static_cast<std::size_t>(slot)] ? column + 5 : column;
    const ModuleDescriptor* module = findModule(type);
    // A module with fewer parameters than the page offers leaves the later columns without help.
    // For example, page 2 column 3 asks for parameter 8.
    if (module == nullptr || p >= module->paramCount) return {};
    const ParamDescriptor& param = module->params[p];
    // The value comes from the painting snapshot, so it shows what the card shows.
    return std::string(module->name) + "  " + param.name + ", " + param.title + ": " +
           plainValueText(param, state.snapshot.slotValues[slot][p]) + ". Drag left or right to change it.";
}

std::string slotHelp(const EditorState& state) {
    const int slot = state.targetSlot;
    // An out-of-range slot counts as empty, so the module text reads as "Empty slot".
    const int type = slot >= 0 && slot < 6 ? slotType(state, slot) : 0;
    switch (state.hoverTarget) {
    case TargetSlotLock:
        return "Lock: RANDOM and the character cards keep a locked slot as it is. Click to lock or unlock.";
    case TargetSlotMute:
        return "ACTIVE / MUTED: click to mute or unmute this slot; a muted slot lets the sound through.";
    case TargetSlotRemove:
        return "x: takes this slot's effect out of the chain (undo brings it back).";
    case TargetSlotModule:
        return type == 0
                   ? std::string("Empty slot: click to add an effect.")
                   : std::string(moduleName(type)) + ": click to pick another effect for this slot, or none.";
    case TargetSlotPage:
        // An out-of-range slot reads slot 0's page flag, which keeps the array index in bounds.
        return state.slotShowsPage2[static_cast<std::size_t>(slot >= 0 && slot < 6 ? slot : 0)]
                   ? "Turns back to this module's first five values."
                   : "Turns to this module's values 6 to 8.";
    case TargetSlotParam:
        return slotParamHelp(state);
    default:
        return {};
    }
}

} // namespace

// The checks run in priority order: typing a name wins over everything, then the about panel, then
// the open preset list, because each of these changes what clicks and keys do.
std::string hoverHelpText(const EditorState& state) {
    if (state.nameEditing) return "Type a name for the preset: Enter or SAVE stores it, Esc drops it.";
    if (state.aboutOpen) return "Click anywhere to close this panel.";
    if (state.presetListOpen)
        return "Click a preset to load it. Up and Down step through the list, Esc closes it.";
    if (state.browserOpen && state.browserHover >= 0)
        return "Click to audition this sound (CLOSE keeps it). MORPH TO makes it the target, the star a "
               "favourite.";
    // Evolve hover counts only while the browser is closed, because the browser card test above
    // takes that case.
    if (!state.browserOpen && state.evolveHover >= 0 && state.evolveHover < 4)
        return kEvolveHelp[state.evolveHover];

    switch (state.hoverTarget) {
    case TargetRandom:
        return "RANDOM: a new chain of the current character. Locked slots stay.";
    case TargetIntensity:
        return "INTENSITY: how wild a new chain's values are. Click or drag along the bar.";
    case TargetCharacter:
        // The index is checked against kCharacterCount before kCharacterDraws and characterName
        // are read.
        if (state.hoverCharacter < 0 || state.hoverCharacter >= kCharacterCount) return {};
        return std::string(characterName(state.hoverCharacter)) + ": a new chain of this character, " +
               kCharacterDraws[state.hoverCharacter] + ".";
    case TargetSave:
        return "SAVE AS: keeps this sound as a preset of yours. Type a name, then Enter.";
    case TargetName:
        return "NAME: type a new name for the preset, then Enter.";
    case TargetDelete:
        return "DEL: deletes the current preset if it is one of yours.";
    case TargetPresetPrev:
        return "<: loads the previous preset.";
    case TargetPresetNext:
        return ">: loads the next preset.";
    case TargetUndo:
        return "Undo: back to the sound before (Ctrl+Z).";
    case TargetRedo:
        return "Redo: forward again to the sound you undid (Ctrl+Y).";
    case TargetPresetName:
        return "The current preset. Click to open the list of all presets.";
    case TargetDetails:
        return "DETAILS: shows or hides the slots' values (the editor gets shorter).";
    case TargetAmount:
        return "AMOUNT: how far one evolve press moves the sound. Click or drag along the bar.";
    case TargetAbout:
        return "ABOUT: the version and the licence.";
    case TargetSync:
        return "SYNC: rates and times follow the host's tempo as note values.";
    case TargetLevel:
        return "LEVEL: keeps the output as loud as the input, with a ceiling just under 0 dB.";
    case TargetInspirations:
        return "INSPIRATIONS: every sound heard so far. Go back to one, or star a favourite.";
    case TargetScale:
        return "The editor's size: pick 75 % to 200 %, or fit it to the screen.";
    case TargetMorph:
        // percentText formats the snapshot's morph value, so the help follows the bar while it is
        // dragged.
        return "MORPH " + percentText(state.snapshot.morph) +
               ": from this sound (A) to the target (B). Drag along the bar; the mod wheel moves it too.";
    case TargetSwap:
        return "SWAP: the target becomes the sound and the sound the target; MORPH stays where it is.";
    default:
        // Every slot-card target is handled by slotHelp; any other target gets an empty string
        // there.
        return slotHelp(state);
    }
}

} // namespace tovik::editor
