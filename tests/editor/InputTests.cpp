// Pointer and key handling over a real controller and a recording view host.

#include "EditorFixture.h"

#include "editor/EditorView.h"
#include "editor/LevelControls.h"
#include "editor/Panel.h"
#include "editor/PresetList.h"
#include "editor/SyncControls.h"
#include "presets/PresetLocation.h"
#include "presets/PresetText.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace tovik;
using namespace tovik::editor;
using namespace tovik::test;
using namespace Steinberg;

namespace {

int slotTop(const EditorState& state, int k) {
    return 494 + (state.detailsShown ? 60 : 34) * k;
}

void putModule(EditorFixture& f, int slot, int type) {
    ASSERT_TRUE(
        applyModuleCommand(*f.controller, slot, type == 0 ? kCommandEmptySlot : kCommandFirstModule + type));
    f.handler->edits.clear();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// n factory presets "P0".."Pn-1", no user presets, and no user file.
void useFactoryPresets(EditorFixture& f, int n) {
    std::remove(presetFilePath().c_str());
    f.controller->factoryPresets.loadText(presetText(n));
    f.controller->userPresets = PresetLibrary{};
    f.controller->currentPresetName.clear();
}

// The user file holds these presets (sounds taken from the factory text), and the controller
// has read it as it does when it starts.
void useUserFile(EditorFixture& f, const std::vector<std::string>& names) {
    PresetLibrary sounds;
    sounds.loadText(presetText(static_cast<int>(names.size())));
    std::vector<Preset> list = sounds.all();
    for (std::size_t i = 0; i < names.size(); ++i)
        list[i].name = names[i];
    ASSERT_TRUE(writePresetFile(presetFilePath(), list));
    ASSERT_TRUE(f.controller->userPresets.loadFile(presetFilePath()));
}

std::vector<std::string> namesOnDisk() {
    PresetLibrary onDisk;
    onDisk.loadFile(presetFilePath());
    std::vector<std::string> names;
    for (const Preset& preset : onDisk.all())
        names.push_back(preset.name);
    return names;
}

void type(EditorFixture& f, const std::string& text) {
    for (char ch : text)
        f.input.characterInput(static_cast<uint32_t>(static_cast<unsigned char>(ch)));
}

} // namespace

TEST(Hits, DevicePixelsBecomeLogicalUnitsAtScaleOnePointFive) {
    struct Case {
        int deviceX, deviceY;
        int32_t target;
        int character; // the controller's character afterwards (it starts at 1)
        bool newSound;
    };
    const Case cases[] = {
        {150, 480, TargetCharacter, 0, true},   // logical (100, 320): character card 0
        {300, 480, TargetNone, 1, false},       // logical x 200: between cards 0 and 1
        {1128, 171, TargetRandom, 1, true},     // logical (752, 114): RANDOM
        {1050, 621, TargetIntensity, 1, false}, // logical (700, 414): the INTENSITY slider's last units
        {1068, 621, TargetNone, 1, false},      // logical (712, 414): just past the slider
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.deviceX << "," << c.deviceY);
        EditorFixture f;
        f.state.scale = 1.5;
        const uint32_t seed = f.controller->currentSeed;
        f.input.buttonDown(c.deviceX, c.deviceY);
        EXPECT_EQ(f.state.hoverTarget, c.target);
        EXPECT_EQ(f.controller->character, c.character);
        EXPECT_EQ(f.controller->currentSeed != seed, c.newSound);
        EXPECT_EQ(f.view.invalidations > 0, c.target != TargetNone);
        f.input.buttonUp();
    }
}

TEST(Hits, HiddenDetailsMoveThePresetBarAndShortenSlotRows) {
    struct Case {
        bool details;
        int x, y;
        int32_t target;
        uint32_t lockMask;
    };
    const Case cases[] = {
        {false, 580, 718, TargetUndo, 0}, // bar at 718..743
        {false, 580, 743, TargetUndo, 0},
        {false, 580, 744, TargetNone, 0},
        {false, 580, 880, TargetNone, 0}, // where the bar is with details shown
        {true, 580, 880, TargetUndo, 0},
        {false, 70, 494 + 34 + 6, TargetSlotLock, 1u << 1}, // rows 34 high
        {true, 70, 494 + 60 + 6, TargetSlotLock, 1u << 1},  // rows 60 high
        {true, 60, 494 + 34 + 6, TargetNone, 0},            // slot 0's lower half, left of its columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "details " << c.details << " at " << c.x << "," << c.y);
        EditorFixture f;
        f.state.detailsShown = c.details;
        putModule(f, 0, kModuleChorus);
        f.controller->params[kParamLockedSlots] = 0.0;
        f.input.buttonDown(c.x, c.y);
        EXPECT_EQ(f.state.hoverTarget, c.target);
        EXPECT_EQ(f.controller->lockMask(), c.lockMask);
    }
}

// SYNC and LEVEL: hovering names the switch, and each press is one whole host edit of its
// parameter; the setting the project saves follows, and the panel shows it at once.
TEST(Switches, EachPressIsOneHostEditAndHoverShowsTheSwitch) {
    struct Case {
        const char* name;
        int x, y;
        PanelTarget target;
        int param;
        const char* trace;
        bool ExtraSettings::*saved;
        bool PanelSnapshot::*shown;
    };
    const Case cases[] = {
        {"SYNC", kSyncToggleRect.left + 10, kSyncToggleRect.top + 10, TargetSync, kParamSync, "b68 p68 e68",
         &ExtraSettings::sync, &PanelSnapshot::sync},
        {"LEVEL", (kLevelToggleRect.left + kLevelToggleRect.right) / 2,
         (kLevelToggleRect.top + kLevelToggleRect.bottom) / 2, TargetLevel, kParamLevel, "b69 p69 e69",
         &ExtraSettings::level, &PanelSnapshot::level},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f;
        f.input.pointerMove(c.x, c.y);
        EXPECT_EQ(f.state.hoverTarget, c.target);
        f.input.buttonDown(c.x, c.y);
        ASSERT_EQ(editTrace(*f.handler), c.trace) << "the press alone is the whole edit";
        f.input.buttonUp();
        EXPECT_EQ(editTrace(*f.handler), c.trace);
        EXPECT_DOUBLE_EQ(f.handler->edits[1].value, 1.0);
        EXPECT_DOUBLE_EQ(f.controller->params[c.param], 1.0);
        EXPECT_TRUE(f.controller->extras.*c.saved);
        EXPECT_TRUE(f.state.snapshot.*c.shown) << "the panel shows it at once";
        f.handler->edits.clear();
        f.input.buttonDown(c.x, c.y);
        EXPECT_EQ(editTrace(*f.handler), c.trace);
        f.input.buttonUp();
        EXPECT_DOUBLE_EQ(f.controller->params[c.param], 0.0);
        EXPECT_FALSE(f.controller->extras.*c.saved);
    }
}

TEST(Drags, IntensityIsOneHostGesturePastTheEnd) {
    EditorFixture f;
    f.input.buttonDown(400, 420);
    f.input.pointerMove(600, 425);
    f.input.pointerMove(1000, 430); // far right of the slider: (1000 - 170) / 542 > 1
    f.input.buttonUp();
    EXPECT_EQ(editTrace(*f.handler), "b1 p1 p1 p1 e1");
    EXPECT_NEAR(f.handler->edits[1].value, (400 - 170) / 542.0, 1e-6);
    EXPECT_DOUBLE_EQ(f.handler->edits[3].value, 1.0);
    EXPECT_DOUBLE_EQ(f.controller->params[kParamChaos], 1.0);
    EXPECT_EQ(f.state.dragTarget, TargetNone);
    // Moving after the release edits nothing.
    f.input.pointerMove(300, 420);
    EXPECT_EQ(f.handler->edits.size(), 5u);
}

// MORPH's slider: one host gesture on its parameter, clamped past the ends, and the panel shows
// where it stands.
TEST(Drags, MorphIsOneHostGestureClampedAtBothEnds) {
    EditorFixture f;
    f.controller->rerollSound();
    f.controller->rerollSound(); // the sound before is the target
    ASSERT_NE(f.controller->morphTarget(), nullptr);
    f.handler->edits.clear();
    const Rect& slider = kDetailsLayout.morphSlider;
    const int y = (slider.top + slider.bottom) / 2;
    f.input.buttonDown(slider.left + slider.width() / 4, y);
    EXPECT_EQ(f.state.dragTarget, TargetMorph);
    f.input.pointerMove(slider.left - 100, y + 30); // off the row: the drag keeps the slider
    f.input.pointerMove(slider.right + 100, y);
    f.input.buttonUp();
    const std::string id = std::to_string(kParamMorph);
    EXPECT_EQ(editTrace(*f.handler), "b" + id + " p" + id + " p" + id + " p" + id + " e" + id);
    EXPECT_NEAR(f.handler->edits[1].value, (slider.width() / 4) / static_cast<double>(slider.width()), 1e-6);
    EXPECT_DOUBLE_EQ(f.handler->edits[2].value, 0.0);
    EXPECT_DOUBLE_EQ(f.handler->edits[3].value, 1.0);
    EXPECT_DOUBLE_EQ(f.controller->params[kParamMorph], 1.0);
    EXPECT_FLOAT_EQ(f.state.snapshot.morph, 1.0f);
    EXPECT_FLOAT_EQ(f.controller->extras.morph, 1.0f) << "the project keeps it";
    EXPECT_TRUE(f.controller->extras.target.present) << "and the target, MORPH being in use";
    EXPECT_EQ(f.state.dragTarget, TargetNone);
}

// SWAP and MORPH TO on a real controller: the sound and the target trade places with MORPH
// left alone, and any history entry can be made the target from its card.
TEST(Morph, SwapTradesPlacesAndMorphToPicksAnyEntry) {
    EditorFixture f;
    const Rect& swap = kDetailsLayout.swap;
    const int sx = (swap.left + swap.right) / 2, sy = (swap.top + swap.bottom) / 2;

    // Nothing to swap with yet: the press says so and changes nothing.
    f.controller->rerollSound();
    ASSERT_EQ(f.controller->historySize(), 1);
    const uint32_t alone = f.controller->currentSeed;
    refreshSnapshot(f.state, f.controller.get());
    EXPECT_TRUE(f.state.snapshot.targetSummary.empty());
    f.click(sx, sy);
    EXPECT_EQ(f.controller->currentSeed, alone);
    EXPECT_FALSE(f.state.statusMessage.empty());

    f.controller->rerollSound();
    f.controller->rerollSound();
    f.state.statusMessage.clear();
    const uint32_t sound = f.controller->currentSeed;
    ASSERT_NE(f.controller->morphTarget(), nullptr);
    const uint32_t target = f.controller->morphTarget()->seed;
    ASSERT_NE(target, sound);
    f.controller->setParamNormalized(kParamMorph, 0.3);
    f.click(sx, sy);
    EXPECT_EQ(f.controller->currentSeed, target);
    ASSERT_NE(f.controller->morphTarget(), nullptr);
    EXPECT_EQ(f.controller->morphTarget()->seed, sound);
    EXPECT_NEAR(f.controller->params[kParamMorph], 0.3, 1e-6) << "MORPH stays where it is";
    char summary[192];
    chainSummary(f.controller->morphTarget()->chain, summary, sizeof summary);
    EXPECT_EQ(f.state.snapshot.targetSummary, summary) << "the row names the new target";

    // MORPH TO on the oldest card (the last one on the first page).
    f.state.browserOpen = true;
    const int cards = f.controller->historySize();
    ASSERT_GE(cards, 3);
    const HistoryEntry* oldest = f.controller->historyEntryAt(0);
    const Rect& morphTo = kDetailsLayout.browser.morphTo[cards - 1];
    f.click((morphTo.left + morphTo.right) / 2, (morphTo.top + morphTo.bottom) / 2);
    ASSERT_NE(f.controller->morphTarget(), nullptr);
    EXPECT_EQ(f.controller->morphTarget()->seed, oldest->sound.seed);
    EXPECT_EQ(f.controller->currentSeed, target) << "the sound playing stays";
    EXPECT_TRUE(f.state.browserOpen);
    // Its card says it is the target; the others offer MORPH TO, except the one playing.
    RecordingCanvas canvas;
    paintPanel(canvas, f.state, f.controller.get());
    const RecordingCanvas::Text* marked = canvas.find("TARGET");
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->rect, morphTo);
    EXPECT_EQ(canvas.count("MORPH TO"), cards - 2);
}

TEST(Drags, SlotParameterFollowsThePointerOnItsPage) {
    EditorFixture f;
    putModule(f, 0, kModuleReverb); // eight parameters: a second page
    const int t = slotTop(f.state, 0);
    f.input.buttonDown(300, t + 40); // column 1
    f.input.pointerMove(100, t + 40);
    f.input.buttonUp();
    EXPECT_EQ(editTrace(*f.handler), "b9 p9 p9 e9");
    EXPECT_NEAR(f.handler->edits[1].value, (300 - 236) / 154.0, 1e-6);
    EXPECT_DOUBLE_EQ(f.handler->edits[2].value, 0.0);

    f.handler->edits.clear();
    f.click(700, t + 10); // page button
    EXPECT_TRUE(f.state.slotShowsPage2[0]);
    f.input.buttonDown(100, t + 40); // column 0 is now P6: id 50
    f.input.buttonUp();
    EXPECT_EQ(editTrace(*f.handler), "b50 p50 e50");
}

TEST(Drags, ColumnsBeyondTheModulesParametersDoNothing) {
    EditorFixture f;
    putModule(f, 0, kModuleRingMod); // three parameters
    const int t = slotTop(f.state, 0);
    for (int x : {600, 800}) { // columns 3 and 4
        f.input.buttonDown(x, t + 40);
        EXPECT_EQ(f.state.dragTarget, TargetNone);
        f.input.buttonUp();
    }
    f.click(700, t + 10); // no page button for three parameters
    EXPECT_FALSE(f.state.slotShowsPage2[0]);
    EXPECT_TRUE(f.handler->edits.empty());
}

TEST(Slots, MuteLockRemoveAndThePickerForEmptySlots) {
    EditorFixture f;
    putModule(f, 1, kModuleChorus);
    const int t = slotTop(f.state, 1);
    f.click(850, t + 10);
    EXPECT_DOUBLE_EQ(f.controller->params[muteParamId(1)], 1.0);
    f.click(850, t + 10);
    EXPECT_DOUBLE_EQ(f.controller->params[muteParamId(1)], 0.0);

    f.click(910, t + 10); // remove
    EXPECT_DOUBLE_EQ(f.controller->params[slotTypeParamId(1)], 0.0);
    f.handler->edits.clear();
    const int invalidations = f.view.invalidations;
    f.click(850, t + 10); // the mute pill of an empty slot
    EXPECT_TRUE(f.handler->edits.empty());
    EXPECT_GT(f.view.invalidations, invalidations);

    f.input.buttonDown(500, t + 40); // anywhere on an empty slot opens the picker
    ASSERT_TRUE(f.view.menu.has_value());
    EXPECT_EQ(f.view.menuAt.x, 92);
    EXPECT_EQ(f.view.menuAt.y, t + 23);
    f.view.choose(kCommandFirstModule + kModuleDelay);
    EXPECT_EQ(f.controller->chain.slots[1].type, kModuleDelay);
    EXPECT_EQ(f.state.hoverTarget, TargetNone);
}

TEST(Keys, UndoAndRedoFollowControlAndShift) {
    EditorFixture f;
    // The first draw is only provisional (no processor here); three sounds of our own.
    f.controller->rerollSound();
    f.controller->rerollSound();
    f.controller->rerollSound();
    const int top = f.controller->undoIndex;
    ASSERT_GE(top, 2);
    struct Step {
        Key key;
        bool control, shift;
        bool used;
        int index;
    };
    const Step steps[] = {
        {Key::Z, true, false, true, top - 1},  {Key::Z, true, false, true, top - 2},
        {Key::Z, true, true, true, top - 1},   {Key::Y, true, false, true, top},
        {Key::Z, true, false, true, top - 1},  {Key::Z, false, false, false, top - 1},
        {Key::Y, false, true, false, top - 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(f.input.keyDown(s.key, s.control, s.shift), s.used);
        EXPECT_EQ(f.controller->undoIndex, s.index);
    }
    f.click(620, 880); // REDO button
    EXPECT_EQ(f.controller->undoIndex, top);
    f.click(580, 880); // UNDO button
    EXPECT_EQ(f.controller->undoIndex, top - 1);
}

TEST(Presets, StepsWrapAtBothEnds) {
    EditorFixture f;
    useFactoryPresets(f, 3);
    const std::pair<int, const char*> steps[] = {{530, "P0"}, {40, "P2"}, {530, "P0"}, {530, "P1"}};
    f.click(40, 880); // "<" with no current preset: the last
    EXPECT_EQ(f.controller->currentPresetName, "P2");
    f.controller->currentPresetName.clear();
    for (const auto& [x, name] : steps) {
        f.click(x, 880);
        EXPECT_EQ(f.controller->currentPresetName, name);
    }
}

TEST(Presets, ListScrollsToTheCurrentPresetAndTheWheelStaysInRange) {
    EditorFixture f;
    useFactoryPresets(f, 40);
    f.controller->currentPresetName = "P38";
    f.click(200, 880);
    ASSERT_TRUE(f.state.presetListOpen);
    EXPECT_EQ(f.state.presetEntries.size(), 40u);
    EXPECT_EQ(presetListVisibleRows(f.state), 30) << "the list fills the room above the bar";
    EXPECT_EQ(f.state.presetListScroll, 10); // 38 centred, limited to 40 - 30

    f.state.presetListScroll = 0;
    const std::pair<double, int> wheel[] = {{-1, 3}, {-1, 6}, {-1, 9}, {-1, 10}, {-1, 10},
                                            {1, 7},  {1, 4},  {1, 1},  {1, 0}};
    for (const auto& [distance, scroll] : wheel) {
        f.input.wheel(distance);
        EXPECT_EQ(f.state.presetListScroll, scroll);
    }

    // Row 0 of thirty visible rows is the top one: {66, 87, 730, 113}.
    f.state.presetListScroll = 4;
    f.click(100, 100);
    EXPECT_EQ(f.controller->currentPresetName, "P4");
    EXPECT_FALSE(f.state.presetListOpen);

    EditorFixture few;
    useFactoryPresets(few, 4);
    few.click(200, 880);
    few.input.wheel(-1);
    EXPECT_EQ(few.state.presetListScroll, 0);
}

TEST(Presets, KeysMoveThroughTheOpenList) {
    EditorFixture f;
    useFactoryPresets(f, 40);
    f.click(200, 880);
    EXPECT_TRUE(f.input.keyDown(Key::Down, false, false)); // nothing current: the first
    EXPECT_EQ(f.controller->currentPresetName, "P0");
    for (int i = 0; i < 31; ++i)
        f.input.keyDown(Key::Down, false, false);
    EXPECT_EQ(f.controller->currentPresetName, "P31");
    EXPECT_EQ(f.state.presetListScroll, 2); // P31 is the last visible row
    f.input.keyDown(Key::Up, false, false);
    EXPECT_EQ(f.controller->currentPresetName, "P30");
    EXPECT_TRUE(f.input.keyDown(Key::Escape, false, false));
    EXPECT_FALSE(f.state.presetListOpen);
    EXPECT_FALSE(f.input.keyDown(Key::Down, false, false));
}

TEST(Presets, NameBoxClickWhileOpenClosesAndReopensRebuilt) {
    EditorFixture f;
    useFactoryPresets(f, 3);
    f.click(200, 880);
    ASSERT_EQ(f.state.presetEntries.size(), 3u);
    f.controller->factoryPresets.loadText(presetText(5));
    f.click(200, 880);
    EXPECT_TRUE(f.state.presetListOpen);
    EXPECT_EQ(f.state.presetEntries.size(), 5u);
    EXPECT_EQ(f.state.presetEntries[4].name, "P4");
    EXPECT_EQ(f.state.presetEntries[4].character, kCharacterSpace);
}

TEST(Naming, TypingRulesAndSavingIntoThePresetFile) {
    EditorFixture f;
    useFactoryPresets(f, 2);
    f.click(780, 880); // NAME
    ASSERT_TRUE(f.state.nameEditing);
    EXPECT_EQ(f.state.nameEditBuffer, "Tovik 1");
    EXPECT_TRUE(f.state.nameSelected);

    f.input.characterInput(8); // Backspace keeps the generated text
    EXPECT_EQ(f.state.nameEditBuffer, "Tovik ");
    f.input.characterInput('Q'); // the first typed character replaces it
    EXPECT_EQ(f.state.nameEditBuffer, "Q");
    EXPECT_FALSE(f.state.nameSelected);
    EXPECT_FALSE(f.input.characterInput(0xE9)); // outside printable ASCII
    for (int i = 0; i < 45; ++i)
        f.input.characterInput('a' + i % 26);
    EXPECT_EQ(f.state.nameEditBuffer.size(), 40u); // the 41st and later are ignored
    while (f.state.nameEditBuffer.size() > 1)
        f.input.characterInput(8);
    for (char ch : std::string("uick Loop"))
        f.input.characterInput(static_cast<uint32_t>(ch));

    EXPECT_TRUE(f.input.keyDown(Key::Enter, false, false));
    EXPECT_FALSE(f.state.nameEditing);
    EXPECT_EQ(f.controller->currentPresetName, "Quick Loop");
    EXPECT_NE(fileText(presetFilePath()).find("preset Quick Loop"), std::string::npos);

    // A name is stored cleaned, and the preset bar still finds the preset under it.
    f.controller->currentPresetName.clear();
    f.click(780, 880);
    for (char ch : std::string(" Edge= "))
        f.input.characterInput(static_cast<uint32_t>(ch));
    f.input.keyDown(Key::Enter, false, false);
    EXPECT_EQ(f.controller->currentPresetName, "Edge");
    f.input.rebuildPresetOrder();
    EXPECT_EQ(f.input.selectedPresetPosition(), f.controller->factoryPresets.size() + 1);
    f.controller->currentPresetName = "Quick Loop";

    // SAVE AS on a user preset offers its name, selected.
    f.click(690, 880);
    EXPECT_EQ(f.state.nameEditBuffer, "Quick Loop");
    EXPECT_TRUE(f.state.nameSelected);
    f.input.characterInput(27); // Escape drops the text
    EXPECT_FALSE(f.state.nameEditing);

    // A click elsewhere drops it too; SAVE commits.
    f.click(780, 880);
    f.input.characterInput('!');
    f.click(400, 200); // RANDOM
    EXPECT_FALSE(f.state.nameEditing);
    EXPECT_EQ(f.controller->userPresets.findByName("Quick Loop!"), -1);
    f.click(780, 880);
    f.input.characterInput('2');
    f.click(690, 880);
    EXPECT_GE(f.controller->userPresets.findByName("2"), 0);
}

TEST(Presets, DeleteRemovesUserPresetsOnly) {
    EditorFixture f;
    useFactoryPresets(f, 2);
    f.controller->saveUserPreset("Mine");
    f.click(890, 880); // DEL
    EXPECT_EQ(f.controller->userPresets.findByName("Mine"), -1);
    EXPECT_EQ(f.controller->currentPresetName, "");
    EXPECT_EQ(fileText(presetFilePath()).find("preset Mine"), std::string::npos);

    f.controller->currentPresetName = "P1";
    f.click(890, 880);
    EXPECT_EQ(f.controller->factoryPresets.size(), 2);
    EXPECT_EQ(f.controller->currentPresetName, "P1");
}

// SAVE AS on a factory preset offers a free name, selected, and what is typed replaces it:
// no user preset ever takes a factory preset's name.
TEST(Presets, SaveAsOnAFactoryPresetOffersAFreeNameThatTypingReplaces) {
    EditorFixture f;
    useFactoryPresets(f, 3);
    f.click(530, 880); // ">": P0
    f.click(530, 880); // P1
    f.click(690, 880); // SAVE AS
    ASSERT_TRUE(f.state.nameEditing);
    EXPECT_EQ(f.state.nameEditBuffer, "P1 2");
    EXPECT_TRUE(f.state.nameSelected);
    type(f, "Night Bus");
    EXPECT_EQ(f.state.nameEditBuffer, "Night Bus") << "typing replaces the offer, it does not append";
    f.input.characterInput(27);

    f.click(690, 880);
    f.input.keyDown(Key::Enter, false, false); // the offer as it is
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"P1 2"}));
    EXPECT_EQ(f.controller->currentPresetName, "P1 2");
    EXPECT_EQ(f.state.snapshot.presetPosition, 3);

    // Typing a factory name by hand, or a cursor key that keeps the offer for editing, gets
    // the next free number too.
    f.click(530, 880); // ">" wraps to P0
    f.click(530, 880); // P1
    f.click(690, 880);
    EXPECT_EQ(f.state.nameEditBuffer, "P1 3");
    EXPECT_TRUE(f.input.keyDown(Key::End, false, false));
    f.input.characterInput(8);
    type(f, "2");
    EXPECT_EQ(f.state.nameEditBuffer, "P1 2");
    f.input.keyDown(Key::Enter, false, false);
    EXPECT_EQ(f.controller->currentPresetName, "P1 2") << "saving over the user's own preset";
    f.click(690, 880);
    type(f, "P2");
    f.input.keyDown(Key::Enter, false, false);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"P1 2", "P2 2"}));
    EXPECT_EQ(f.controller->factoryPresets.size(), 3);
}

// A user file from an older version may hold a user preset under a factory name. It is kept,
// and told apart by its place: "<" and ">" step through it, the read-out counts it, DEL takes it.
TEST(Presets, AUserPresetSharingAFactoryNameIsSteppedThroughAndDeletable) {
    EditorFixture f;
    useFactoryPresets(f, 3);
    useUserFile(f, {"P1", "Mine"});

    std::vector<int> forward;
    for (int i = 0; i < 6; ++i) {
        f.click(530, 880);
        forward.push_back(f.state.snapshot.presetPosition);
    }
    EXPECT_EQ(forward, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    std::vector<int> back;
    for (int i = 0; i < 5; ++i) {
        f.click(40, 880);
        back.push_back(f.state.snapshot.presetPosition);
    }
    EXPECT_EQ(back, (std::vector<int>{4, 3, 2, 1, 0}));

    // The host's program list chooses it by its number.
    f.controller->applyProgram(3);
    refreshSnapshot(f.state, f.controller.get());
    EXPECT_EQ(f.state.snapshot.presetPosition, 3);

    // The list shows it in the user section and picks it by its row.
    f.click(200, 880);
    ASSERT_EQ(f.state.presetEntries.size(), 5u);
    EXPECT_EQ(presetListUserStart(f.state), 3);
    EXPECT_EQ(presetListEntryOfRow(f.state, 3), -1) << "the user header";
    const Rect duplicateRow =
        presetListRow(f.state, presetListRowOfEntry(f.state, 3) - f.state.presetListScroll);
    f.click(100, duplicateRow.top + 5);
    EXPECT_EQ(f.controller->currentPresetName, "P1");
    EXPECT_EQ(f.state.snapshot.presetPosition, 3);

    f.click(890, 880); // DEL
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(f.controller->factoryPresets.findByName("P1"), 1);
    EXPECT_EQ(f.state.snapshot.presetPosition, -1);
}

// NAME renames a user preset in place (keeping what another instance saved meanwhile); on a
// factory preset it saves a new one as SAVE AS does.
TEST(Presets, NameRenamesAUserPresetAndSavesAsOnAFactoryOne) {
    EditorFixture f;
    useFactoryPresets(f, 3);
    useUserFile(f, {"Night Bus", "Other"});
    f.click(200, 880);
    f.input.keyDown(Key::Down, false, false); // P0
    for (int i = 0; i < 3; ++i)
        f.input.keyDown(Key::Down, false, false);
    f.input.keyDown(Key::Enter, false, false);
    ASSERT_EQ(f.controller->currentPresetName, "Night Bus");

    // Another instance adds a preset to the file meanwhile.
    auto other = makeInitializedController();
    other->saveUserPreset("Elsewhere");

    f.click(780, 880); // NAME
    EXPECT_EQ(f.state.nameEditBuffer, "Night Bus");
    EXPECT_TRUE(f.state.nameSelected);
    type(f, "Day Bus");
    f.input.keyDown(Key::Enter, false, false);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"Day Bus", "Other", "Elsewhere"}));
    EXPECT_EQ(f.controller->currentPresetName, "Day Bus");
    EXPECT_EQ(f.state.snapshot.presetPosition, 3);

    // Renaming onto a factory or another user preset's name takes the next free one.
    const std::pair<const char*, const char*> renames[] = {{"P2", "P2 2"}, {"Other", "Other 2"}};
    for (const auto& [typed, stored] : renames) {
        f.click(780, 880);
        type(f, typed);
        f.input.keyDown(Key::Enter, false, false);
        EXPECT_EQ(f.controller->currentPresetName, stored);
        EXPECT_EQ(f.controller->userPresets.size(), 3);
    }

    f.click(40, 880); // "<": P2
    f.click(780, 880);
    EXPECT_EQ(f.state.nameEditBuffer, "P2 2") << "free again since the rename";
    type(f, "Copy");
    f.input.keyDown(Key::Enter, false, false);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"Other 2", "Other", "Elsewhere", "Copy"}));
    EXPECT_EQ(f.controller->factoryPresets[2].name, "P2");
}

// Typed characters while the list is open find a preset by the start of its name, else by a
// part of it; Backspace edits the text, Enter plays what was found, Escape closes.
TEST(Presets, TypingInTheOpenListFindsAPreset) {
    EditorFixture f;
    useFactoryPresets(f, 40);
    useUserFile(f, {"Night Bus", "Big Room"});
    f.click(200, 880);
    struct Step {
        uint32_t ch;
        const char* text;
        int found;
    };
    const Step steps[] = {
        {'3', "3", 3},    // "P3" contains it before "P13" and "P30"
        {'9', "39", 39},  //
        {8, "3", 3},      // Backspace
        {8, "", -1},      //
        {'r', "r", 41},   // only "Big Room" has an r: it is found in the user section
        {8, "", -1},      //
        {'n', "n", 40},   // "Night Bus" starts with it
        {'i', "ni", 40},  //
        {'x', "nix", -1}, // no match
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(f.input.characterInput(s.ch));
        EXPECT_EQ(f.state.presetFind, s.text);
        EXPECT_EQ(f.state.presetFindMatch, s.found) << s.text;
    }
    f.input.characterInput(8);
    ASSERT_EQ(f.state.presetFindMatch, 40);
    const int row = presetListRowOfEntry(f.state, 40) - f.state.presetListScroll;
    EXPECT_GE(row, 0) << "the list scrolled to it";
    EXPECT_LT(row, presetListVisibleRows(f.state));
    EXPECT_TRUE(f.controller->currentPresetName.empty()) << "finding plays nothing yet";
    f.input.keyDown(Key::Enter, false, false);
    EXPECT_FALSE(f.state.presetListOpen);
    EXPECT_EQ(f.controller->currentPresetName, "Night Bus");

    f.click(200, 880);
    EXPECT_EQ(f.state.presetFind, "") << "a new opening starts a new find";
    type(f, "p1");
    EXPECT_EQ(f.state.presetFindMatch, 1);
    f.input.keyDown(Key::Escape, false, false);
    EXPECT_FALSE(f.state.presetListOpen);
    EXPECT_EQ(f.controller->currentPresetName, "Night Bus");
    EXPECT_FALSE(f.input.characterInput('x')) << "a closed list takes no typing";
}

// What the list and the name box show of the above: the user header on its row, what typing
// found, and the offered name drawn selected until typing replaces it.
TEST(Presets, TheListAndTheNameBoxShowWhatIsGoingOn) {
    EditorFixture f;
    useFactoryPresets(f, 3);
    useUserFile(f, {"Night Bus"});
    f.click(200, 880);
    type(f, "ni");
    RecordingCanvas list;
    paintPanel(list, f.state, f.controller.get());
    const RecordingCanvas::Text* header = list.find("YOUR PRESETS");
    ASSERT_NE(header, nullptr);
    const Rect headerRow = presetListRow(f.state, 3);
    EXPECT_EQ(header->rect.top, headerRow.top);
    EXPECT_NE(list.find("find: ni_"), nullptr);
    const Rect found = presetListRow(f.state, 4);
    EXPECT_NE(list.outlineOf({found.left + 1, found.top, found.right - 1, found.bottom}), nullptr);
    f.input.keyDown(Key::Escape, false, false);

    const auto selection = [&f] {
        RecordingCanvas canvas;
        paintPanel(canvas, f.state, f.controller.get());
        return std::count_if(canvas.fills.begin(), canvas.fills.end(), [](const RecordingCanvas::Fill& fill) {
            return fill.rect.left == 74 && fill.rect.top == 879;
        });
    };
    f.click(530, 880); // P0
    f.click(690, 880); // SAVE AS
    EXPECT_EQ(selection(), 1);
    type(f, "N");
    EXPECT_EQ(selection(), 0);
}

TEST(Details, ToggleFollowsTheHostsAnswer) {
    EditorFixture f;
    f.view.acceptResize = false;
    f.input.buttonDown(830, 420);
    EXPECT_TRUE(f.state.detailsShown);
    EXPECT_EQ(f.view.scaleSaves, 0);

    f.state.presetListOpen = true;
    f.view.acceptResize = true;
    f.input.buttonDown(830, 420);
    EXPECT_FALSE(f.state.detailsShown);
    EXPECT_FALSE(f.state.presetListOpen);
    EXPECT_EQ(f.state.hoverTarget, TargetNone);
    EXPECT_EQ(f.view.scaleSaves, 1);
    ASSERT_EQ(f.view.scaleRequests.size(), 2u);
    EXPECT_FALSE(f.view.scaleRequests[1].persist);
    EXPECT_EQ(f.state.height, 780);
}

TEST(Menus, ScaleBoxOpensTheScaleMenuAndAppliesTheChoice) {
    EditorFixture f;
    f.state.scale = 1.25;
    f.input.buttonDown(1000, 40); // logical (800, 32)
    ASSERT_TRUE(f.view.menu.has_value());
    EXPECT_EQ(f.view.menuAt.x, 752);
    EXPECT_EQ(f.view.menuAt.y, 50);
    f.view.choose(150);
    ASSERT_EQ(f.view.scaleRequests.size(), 1u);
    EXPECT_DOUBLE_EQ(f.view.scaleRequests[0].scale, 1.5);
    EXPECT_TRUE(f.view.scaleRequests[0].persist);
}

TEST(About, OpensOnItsLabelAndAnyClickClosesItWithoutActing) {
    EditorFixture f;
    f.click(900, 30);
    EXPECT_TRUE(f.state.aboutOpen);
    const uint32_t seed = f.controller->currentSeed;
    f.click(400, 200); // RANDOM underneath
    EXPECT_FALSE(f.state.aboutOpen);
    EXPECT_EQ(f.controller->currentSeed, seed);
}

TEST(Hover, TargetsFollowThePointer) {
    EditorFixture f;
    const std::tuple<int, int, int32_t, int> cases[] = {
        {300, 320, TargetCharacter, 1},   {400, 200, TargetRandom, -1},     {40, 880, TargetPresetPrev, -1},
        {530, 880, TargetPresetNext, -1}, {200, 880, TargetPresetName, -1}, {400, 420, TargetIntensity, -1},
        {900, 30, TargetAbout, -1},       {850, 420, TargetDetails, -1},    {10, 10, TargetNone, -1},
        {900, 47, TargetAbout, -1}, // the label sits on the header's middle line, its target with it
    };
    for (const auto& [x, y, target, character] : cases) {
        f.input.pointerMove(x, y);
        EXPECT_EQ(f.state.hoverTarget, target) << x << "," << y;
        EXPECT_EQ(f.state.hoverCharacter, character);
    }
    f.input.pointerMove(100, 460);
    EXPECT_EQ(f.state.evolveHover, 0);
    f.input.pointerMove(500, 460);
    EXPECT_EQ(f.state.evolveHover, 3);
}

TEST(Gestures, ControllerReportsOneBeginAndEndAroundEdits) {
    EditorFixture f;
    f.controller->beginGesture(kParamMix);
    f.controller->editParameter(kParamMix, 0.2);
    f.controller->editParameter(kParamChaos, 0.3); // another id keeps its own triplet
    f.controller->editParameter(kParamMix, 0.4);
    f.controller->beginGesture(kParamChaos); // ends the open one first
    f.controller->endGesture();
    f.controller->endGesture();
    EXPECT_EQ(editTrace(*f.handler), "b2 p2 b1 p1 e1 p2 e2 b1 e1");

    f.controller->beginGesture(kParamMix);
    f.controller->setComponentHandler(nullptr); // the handler that heard the begin hears the end
    EXPECT_EQ(f.handler->edits.back().kind, 'e');
    EXPECT_EQ(f.controller->gestureParameter(), -1);
}

TEST(HostKeys, KeysForwardedByTheHostTypeNamesAndUndo) {
    EditorFixture f;
    IPtr<IPlugView> plugView = owned(createEditorView(*f.controller));
    auto& view = static_cast<EditorView&>(*plugView);
    constexpr int16 kBack = 1, kControl = 1 << 3;
    EXPECT_EQ(plugView->onKeyDown(u'q', 0, 0), kResultFalse); // nothing takes it

    view.state().nameEditing = true;
    view.state().nameEditBuffer = "Lo";
    EXPECT_EQ(plugView->onKeyDown(u'p', 0, 0), kResultTrue);
    EXPECT_EQ(plugView->onKeyDown(0, kBack, 0), kResultTrue);
    EXPECT_EQ(plugView->onKeyDown(0, kBack, 0), kResultTrue);
    EXPECT_EQ(plugView->onKeyDown(u'g', 0, 0), kResultTrue);
    EXPECT_EQ(view.state().nameEditBuffer, "Lg");

    f.controller->rerollSound();
    f.controller->rerollSound();
    const int top = f.controller->undoIndex;
    EXPECT_EQ(plugView->onKeyDown(u'z', 0, kControl), kResultTrue);
    EXPECT_EQ(f.controller->undoIndex, top - 1);
}
