#pragma once
// What the editor shows and how the user is interacting with it: the view's own fields that the
// panel painting, the input handling and the browser share. Plain data, no platform types; the
// EditorView owns one and the panel code reads and writes it.

#include "editor/Canvas.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tovik::editor {

inline constexpr int kLogicalWidth = 960;
inline constexpr int kHeightDetails = 936;
inline constexpr int kHeightCompact = 780;

enum PanelTarget : int32_t {
    TargetNone = 0,
    TargetRandom = 1,
    TargetIntensity = 2,
    TargetSlotParam = 4,
    TargetSave = 5,
    TargetName = 6,
    TargetDelete = 7,
    TargetPresetPrev = 8,
    TargetPresetNext = 9,
    TargetSlotLock = 10,
    TargetUndo = 11,
    TargetRedo = 12,
    TargetPresetName = 13,
    TargetCharacter = 14,
    TargetSlotRemove = 15,
    TargetDetails = 16,
    TargetAmount = 17,
    TargetAbout = 18,
    TargetSync = 19,
    TargetLevel = 20,
    TargetSlotMute = 21,
    TargetSlotModule = 22,
    TargetSlotPage = 23,
    TargetInspirations = 24,
    TargetScale = 25,
    // MORPH's slider and SWAP in the signal-path row.
    TargetMorph = 36,
    TargetSwap = 37,
    // Targets of presses only; the pointer's help and highlight never name them.
    TargetEvolve = 26,
    TargetBrowserClose = 27,
    TargetBrowserTab = 28,
    TargetBrowserPagePrev = 29,
    TargetBrowserPageNext = 30,
    TargetBrowserStar = 31,
    TargetBrowserCard = 32,
    TargetBrowserBackdrop = 33, // the rest of the overlay, which swallows presses
    TargetPresetListRow = 34,
    TargetAboutPanel = 35,     // anywhere while the about panel is open
    TargetBrowserMorphTo = 38, // MORPH TO on a browser card
};

struct PresetListEntry {
    std::string name;
    std::string chainSummary;
    int32_t character = 0;
    bool user = false;
};

// The values the panel shows, copied from the session by refreshSnapshot.
struct PanelSnapshot {
    std::string chainSummary;
    float chaos = 0.0f;
    int activeModules = 0;
    float slotType[6] = {};
    float slotValues[6][8] = {};
    int presetCount = 0;
    int presetPosition = -1;
    std::string shownPresetName;
    bool sync = false;
    double hostTempo = -1.0; // as lastHostTempo gives it
    bool level = false;
    float morph = 0.0f;
    // The morph target's chain summary; empty while there is no target.
    std::string targetSummary;
    uint32_t targetSeed = 0;
    int32_t targetCharacter = -1;
};

// Copies of every value snapshotChanged compares, as last painted. They start out unlike any
// real value, so the first tick repaints everything.
struct SnapshotCompare {
    int32_t changeCounter = -1;
    int32_t muteBits = -1;
    int32_t lockMask = -1;
    float chaos = -1.0f;
    int activeModules = -1;
    int presetPosition = -2;
    int presetCount = -1;
    int presetListOpen = -1;
    float slotType[6] = {-1, -1, -1, -1, -1, -1};
    float slotValues[6][8] = {{-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1},
                              {-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1},
                              {-1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}};
    std::string chainSummary;
    std::string shownPresetName;
    int sync = -1;
    double hostTempo = -2.0;
    int level = -1;
    float morph = -1.0f;
    std::string targetSummary = "?";
    uint32_t targetSeed = 0;
    int32_t targetCharacter = -2;
    bool valid = false;
};

struct EditorState {
    // Size and scale (owned by the view's scale model).
    double scale = 1.0;
    int32_t width = 960;
    int32_t height = 936;
    bool detailsShown = true;
    bool resizeRefused = false;
    int baseHeight() const { return detailsShown ? kHeightDetails : kHeightCompact; }

    // Input and panel state.
    int32_t hoverTarget = TargetNone;
    int32_t dragTarget = TargetNone;
    int32_t targetSlot = -1;
    int32_t targetParam = -1;
    int32_t hoverCharacter = -1;
    bool presetListOpen = false;
    int32_t presetListHoverRow = -1;
    int32_t presetListScroll = 0;
    bool nameEditing = false;
    std::string nameEditBuffer;
    bool aboutOpen = false;
    bool browserOpen = false;
    int32_t browserPage = 0;
    bool browserFavourites = false;
    int32_t evolveHover = -1;
    int32_t browserHover = -1;
    std::string statusMessage;
    bool resizeDragging = false;

    int32_t animationFrame = 0;

    PanelSnapshot snapshot;
    SnapshotCompare compared;
    std::vector<int> presetIndexList;
    std::vector<PresetListEntry> presetEntries;
    std::array<bool, 6> slotShowsPage2{};
    std::array<int, 6> lastSlotType{-1, -1, -1, -1, -1, -1};

    // The status message's life (see StatusMessage.h): the sound it was about, and the view's
    // clock when the timer first saw it.
    uint64_t statusSoundMark = 0;
    uint64_t statusSinceMs = 0;
    bool statusTimed = false;

    // The offered name is shown selected: the first typed character replaces it.
    bool nameSelected = false;
    // The list position of the preset last chosen here, -1 none (see selectedPresetPosition).
    int32_t presetSelection = -1;
    // NAME on a user preset: the name typed renames it rather than saving another preset.
    bool nameRenames = false;
    // Typed while the preset list is open, and the entry it found (-1 none).
    std::string presetFind;
    int32_t presetFindMatch = -1;
};

} // namespace tovik::editor
