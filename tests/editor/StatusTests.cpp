// The status row's message, which goes with the next change of the sound or with time, and the
// footer's hover help, which says what the control under the pointer does.

#include "EditorFixture.h"

#include "editor/EditorView.h"
#include "editor/HoverHelp.h"
#include "editor/LevelControls.h"
#include "editor/Panel.h"
#include "editor/PanelText.h"
#include "editor/StatusMessage.h"
#include "editor/SyncControls.h"
#include "runtime/HostTempo.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::editor;
using namespace tovik::test;
using namespace Steinberg;

namespace {

// Slot rows lie 60 px apart from y 494; slotTop(2) is 614.
int slotTop(int k) {
    return 494 + 60 * k;
}

// Rerolls until the history holds the given number of entries, giving up after 200 tries. The
// assertion fails if the history never reaches that size or overshoots it.
void fillHistory(Controller& controller, std::size_t entries) {
    for (int i = 0; i < 200 && controller.history.size() < entries; ++i)
        controller.rerollSound();
    ASSERT_EQ(controller.history.size(), entries);
}

// Type 0 empties the slot; any other type maps to kCommandFirstModule + type. The command must be
// accepted.
void putModule(EditorFixture& f, int slot, int type) {
    ASSERT_TRUE(
        applyModuleCommand(*f.controller, slot, type == 0 ? kCommandEmptySlot : kCommandFirstModule + type));
}

// Paints the whole panel into a new canvas, so each call records only its own text and fills.
RecordingCanvas paintAll(EditorFixture& f) {
    RecordingCanvas canvas;
    paintPanel(canvas, f.state, f.controller.get());
    return canvas;
}

} // namespace

// The message speaks of the sound its own action made, so that action's changes (and the
// snapshot refresh after it) do not take it away; only its time does.
TEST(StatusMessage, EachMessageStaysForItsTimeAndNoLonger) {
    struct Case {
        const char* what;
        std::function<void(EditorFixture&)> act;
    };
    const Case cases[] = {
        {"star", [](EditorFixture& f) { f.click(440, 430); }},
        {"audition", [](EditorFixture& f) { f.click(600, 470); }},
        {"evolve",
         [](EditorFixture& f) {
             f.controller->setEvolveAmount(0.8);
             f.state.browserOpen = false;
             f.click(400, 460); // SOFTER
         }},
        {"no change",
         [](EditorFixture& f) {
             f.controller->setEvolveAmount(0.0);
             f.state.browserOpen = false;
             f.click(100, 460);
         }},
    };
    // Each case starts with six history entries and the browser open, so the star and audition
    // presses land on cards. The evolve cases close the overlay before pressing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f;
        fillHistory(*f.controller, 6);
        f.state.browserOpen = true;
        c.act(f);
        const std::string message = f.state.statusMessage;
        ASSERT_FALSE(message.empty());
        // The message's time begins at the first ageStatusMessage call after it was shown, so it
        // stays through kStart + kStatusMessageMs - 1 and goes at exactly kStart +
        // kStatusMessageMs.
        constexpr uint64_t kStart = 100000;
        for (const uint64_t at : {kStart, kStart + 50, kStart + kStatusMessageMs - 1}) {
            refreshSnapshot(f.state, f.controller.get()); // as the timer does before it ages the message
            EXPECT_FALSE(ageStatusMessage(f.state, f.controller.get(), at)) << at;
            EXPECT_EQ(f.state.statusMessage, message);
        }
        // Returns true only on the call that clears the message; the later call finds nothing left
        // to clear.
        EXPECT_TRUE(ageStatusMessage(f.state, f.controller.get(), kStart + kStatusMessageMs));
        EXPECT_EQ(f.state.statusMessage, "");
        EXPECT_FALSE(ageStatusMessage(f.state, f.controller.get(), kStart + 2 * kStatusMessageMs));
    }
}

TEST(StatusMessage, TheNextChangeOfTheSoundTakesItAway) {
    struct Case {
        const char* what;
        std::function<void(EditorFixture&)> setup;
        std::function<void(EditorFixture&)> act;
    };
    const auto none = [](EditorFixture&) {};
    const Case cases[] = {
        {"RANDOM", none, [](EditorFixture& f) { f.click(400, 200); }},
        {"a character card", none, [](EditorFixture& f) { f.click(24 + 184 * 3 + 80, 320); }},
        {"the next preset", [](EditorFixture& f) { f.controller->factoryPresets.loadText(presetText(3)); },
         [](EditorFixture& f) { f.click(536, 887); }},
        {"DEL", [](EditorFixture& f) { f.controller->saveUserPreset("Mine"); },
         [](EditorFixture& f) { f.click(890, 887); }},
        // A fresh controller's own first draw is not a sound to go back to: two draws give one.
        {"undo by key",
         [](EditorFixture& f) {
             f.controller->rerollSound();
             f.controller->rerollSound();
         },
         [](EditorFixture& f) { EXPECT_TRUE(f.input.keyDown(Key::Z, true, false)); }},
        {"a slot value", [](EditorFixture& f) { putModule(f, 0, kModuleDelay); },
         [](EditorFixture& f) {
             // A drag from x 86 to x 186 along slot 0's first value bar changes that value.
             f.input.buttonDown(66 + 20, slotTop(0) + 44);
             f.input.pointerMove(66 + 120, slotTop(0) + 44);
             f.input.buttonUp();
         }},
        {"a mute", [](EditorFixture& f) { putModule(f, 0, kModuleDelay); },
         [](EditorFixture& f) { f.click(850, slotTop(0) + 12); }},
        {"INTENSITY", none, [](EditorFixture& f) { f.click(690, 425); }},
        {"the host's automation", none,
         [](EditorFixture& f) { f.controller->setParamNormalized(kParamMix, 0.3); }},
    };
    // Refreshing after setup makes the setup's own changes part of the baseline. The call at 1000
    // starts the message's time; the act's change then clears it at 1050, long before its time
    // runs out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f;
        c.setup(f);
        refreshSnapshot(f.state, f.controller.get());
        showStatus(f.state, f.controller.get(), "Favourite updated.");
        EXPECT_FALSE(ageStatusMessage(f.state, f.controller.get(), 1000));
        c.act(f);
        refreshSnapshot(f.state, f.controller.get());
        EXPECT_TRUE(ageStatusMessage(f.state, f.controller.get(), 1050));
        EXPECT_EQ(f.state.statusMessage, "");
    }
}

TEST(StatusMessage, TheViewsTimerTakesItAway) {
    EditorFixture f;
    IPtr<IPlugView> plugView = owned(createEditorView(*f.controller));
    auto& view = static_cast<EditorView&>(*plugView);
    showStatus(view.state(), f.controller.get(), "Favourite updated.");
    // The tick at 5000 starts the message's time; the message stays one millisecond short of
    // kStatusMessageMs and goes at exactly that.
    view.timerTick(5000);
    view.timerTick(5000 + kStatusMessageMs - 1);
    EXPECT_EQ(view.state().statusMessage, "Favourite updated.");
    view.timerTick(5000 + kStatusMessageMs);
    EXPECT_EQ(view.state().statusMessage, "");

    showStatus(view.state(), f.controller.get(), "Favourite updated.");
    view.timerTick(9000);
    // A sound change between ticks clears the message on the next tick, only 50 ms later.
    f.controller->rerollSound();
    view.timerTick(9050);
    EXPECT_EQ(view.state().statusMessage, "");
}

TEST(StatusMessage, SyncsTempoReadOutComesBackWhenItGoes) {
    // The host tempo is published before the fixture, so SYNC has a tempo to show once it is on.
    publishHostTempo(120.0);
    EditorFixture f;
    f.click(kSyncToggleRect.left + 10, kSyncToggleRect.top + 10);
    ASSERT_TRUE(f.state.snapshot.sync);
    showStatus(f.state, f.controller.get(), "Favourite updated.");
    // While the message shows, it takes the place of the tempo read-out.
    RecordingCanvas covered = paintAll(f);
    EXPECT_EQ(covered.find("120 BPM"), nullptr);
    EXPECT_NE(covered.find("Favourite updated."), nullptr);

    // The call at 0 starts the message's time, and the call at kStatusMessageMs clears it, so "120
    // BPM" returns in kSyncNoteRect.
    ageStatusMessage(f.state, f.controller.get(), 0);
    ageStatusMessage(f.state, f.controller.get(), kStatusMessageMs);
    RecordingCanvas shown = paintAll(f);
    const RecordingCanvas::Text* note = shown.find("120 BPM");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->rect, kSyncNoteRect);
    EXPECT_EQ(shown.find("Favourite updated."), nullptr);
}

// Each control under the pointer gets its line in the footer, where the module count stands
// otherwise.
TEST(HoverHelp, EachControlSaysWhatItDoes) {
    struct Case {
        int x, y;
        int32_t target;
        const char* help;
    };
    const int t0 = slotTop(0);
    const int t1 = slotTop(1);
    const int t2 = slotTop(2);
    const Case cases[] = {
        {480, 150, TargetRandom, "RANDOM: a new chain of the current character"},
        {400, 425, TargetIntensity, "INTENSITY: "},
        {24 + 184 * 2 + 80, 320, TargetCharacter, "DESTRUCTIVE: a new chain of this character"},
        {880, 425, TargetDetails, "DETAILS: shows or hides"},
        {900, 30, TargetAbout, "ABOUT: "},
        {790, 36, TargetScale, "The editor's size"},
        {kSyncToggleRect.left + 10, 360, TargetSync, "SYNC: "},
        {kLevelToggleRect.left + 10, 360, TargetLevel, "LEVEL: "},
        {850, 360, TargetInspirations, "INSPIRATIONS: "},
        {700, 465, TargetAmount, "AMOUNT: "},
        {850, 465, TargetAmount, "AMOUNT: "},
        {40, 887, TargetPresetPrev, "<: loads the previous preset."},
        {300, 887, TargetPresetName, "The current preset. Click to open the list"},
        {536, 887, TargetPresetNext, ">: loads the next preset."},
        {582, 887, TargetUndo, "Undo: "},
        {622, 887, TargetRedo, "Redo: "},
        {690, 887, TargetSave, "SAVE AS: "},
        {790, 887, TargetName, "NAME: "},
        {890, 887, TargetDelete, "DEL: "},
        {70, t0 + 12, TargetSlotLock, "Lock: "},
        {850, t0 + 12, TargetSlotMute, "ACTIVE / MUTED: "},
        {910, t0 + 12, TargetSlotRemove, "x: takes this slot's effect out"},
        {200, t0 + 12, TargetSlotModule, "DELAY: click to pick another effect"},
        {700, t1 + 12, TargetSlotPage, "Turns to this module's values 6 to 8."},
        {66 + 50, t0 + 44, TargetSlotParam, "DELAY  TIME, delay time: "},
        {66 + 170 * 2 + 50, t1 + 44, TargetSlotParam, "REVERB  WIDTH, stereo width: "},
        {300, t2 + 44, TargetSlotModule, "Empty slot: click to add an effect."},
        {850, t2 + 12, TargetNone, ""},     // the pill of an empty slot does nothing
        {66 + 50, t0 + 30, TargetNone, ""}, // a value's name, above its bar
    };
    // Slot 0 holds delay, slot 1 reverb, and slots 2 to 5 are empty, which the slot cases above
    // depend on.
    EditorFixture f;
    putModule(f, 0, kModuleDelay);
    putModule(f, 1, kModuleReverb);
    for (int k = 2; k < 6; ++k)
        putModule(f, k, 0);
    refreshSnapshot(f.state, f.controller.get());
    // With nothing hovered, the footer shows the active-module line instead of help.
    const std::string idle = statusLineText(f.state.snapshot.activeModules);
    // The footer text sits at a fixed rect, 24 to 600 across and 20 to 4 px above the panel's base
    // height.
    const int h = f.state.baseHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        f.input.pointerMove(c.x, c.y);
        EXPECT_EQ(f.state.hoverTarget, c.target);
        const std::string help = hoverHelpText(f.state);
        // The help must start with the listed text; the rest of the line may vary.
        EXPECT_EQ(help.rfind(c.help, 0), 0u) << help;
        // An empty expected help means the footer falls back to the idle line.
        EXPECT_EQ(help.empty(), c.help[0] == '\0') << help;
        RecordingCanvas canvas = paintAll(f);
        const RecordingCanvas::Text* footer = canvas.find(help.empty() ? idle : help);
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->rect, (Rect{24, h - 20, 600, h - 4}));
    }
    // The slot parameter's line carries its value as the read-out writes it.
    f.input.pointerMove(66 + 50, t0 + 44);
    EXPECT_NE(hoverHelpText(f.state).find(
                  plainValueText(paramDescriptor(kModuleDelay, 0), f.state.snapshot.slotValues[0][0])),
              std::string::npos);
}

TEST(HoverHelp, EvolveButtonsBrowserCardsAndTheStatesThatTakeTheKeyboard) {
    EditorFixture f;
    fillHistory(*f.controller, 3);
    // Evolve buttons lie 154 px apart from x 24: button 3 is WILDER, button 0 is MORE RHYTHM.
    f.input.pointerMove(24 + 154 * 3 + 70, 465);
    EXPECT_EQ(hoverHelpText(f.state).rfind("WILDER: ", 0), 0u);
    f.input.pointerMove(24 + 154 * 0 + 70, 465);
    EXPECT_EQ(hoverHelpText(f.state).rfind("MORE RHYTHM: ", 0), 0u);

    f.state.browserOpen = true;
    f.input.pointerMove(600, 470); // card 1
    EXPECT_EQ(f.state.browserHover, 1);
    EXPECT_EQ(hoverHelpText(f.state).rfind("Click to audition this sound", 0), 0u);
    f.input.pointerMove(600, 470 + 2 * 92); // card 5: the list holds three
    // With three history entries, a card position past the list hovers nothing and gives no help.
    EXPECT_EQ(f.state.browserHover, -1);
    EXPECT_EQ(hoverHelpText(f.state), "");
    // Above the overlay, controls still hover as usual; DEL lies under the overlay and hovers
    // nothing.
    f.input.pointerMove(480, 150); // RANDOM above the overlay
    EXPECT_EQ(f.state.hoverTarget, TargetRandom);
    f.input.pointerMove(850, 887); // DEL under it
    EXPECT_EQ(f.state.hoverTarget, TargetNone);
    f.state.browserOpen = false;

    // An open preset list or name editing sets the help whatever lies under the pointer.
    f.state.presetListOpen = true;
    EXPECT_EQ(hoverHelpText(f.state).rfind("Click a preset to load it.", 0), 0u);
    f.state.presetListOpen = false;
    f.state.nameEditing = true;
    EXPECT_EQ(hoverHelpText(f.state).rfind("Type a name for the preset", 0), 0u);
}

// The help is only right when the click under it does what it says: every slot control hovered
// and then pressed.
TEST(HoverHelp, SlotControlsDoWhatTheirHelpSays) {
    struct Case {
        const char* what;
        int x, y;
        int32_t target;
        std::function<bool(EditorFixture&)> done;
    };
    const int t0 = slotTop(0);
    const int t1 = slotTop(1);
    const int t2 = slotTop(2);
    // Each case hovers a slot control, checks its target, presses it, and checks the effect its
    // help describes. Value bars lie 170 px apart from x 66, so the third bar of slot 0 edits
    // slotValueParamId(0, 2).
    const Case cases[] = {
        {"lock", 70, t0 + 12, TargetSlotLock,
         [](EditorFixture& f) { return f.controller->lockMask() == 1u; }},
        {"mute", 850, t0 + 12, TargetSlotMute,
         [](EditorFixture& f) { return f.controller->params[muteParamId(0)] >= 0.5; }},
        {"remove", 910, t1 + 12, TargetSlotRemove,
         [](EditorFixture& f) { return f.controller->chain.slots[1].type == kModuleNone; }},
        {"module", 200, t0 + 12, TargetSlotModule, [](EditorFixture& f) { return f.view.menuOpen(); }},
        {"empty slot", 300, t2 + 44, TargetSlotModule, [](EditorFixture& f) { return f.view.menuOpen(); }},
        {"page", 700, t1 + 12, TargetSlotPage, [](EditorFixture& f) { return f.state.slotShowsPage2[1]; }},
        {"value", 66 + 170 * 2 + 50, t0 + 44, TargetSlotParam,
         [](EditorFixture& f) {
             return !f.handler->edits.empty() &&
                    static_cast<int32_t>(f.handler->edits.front().id) == slotValueParamId(0, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f;
        putModule(f, 0, kModuleDelay);
        putModule(f, 1, kModuleReverb);
        putModule(f, 2, 0);
        // All locks start cleared, so a lock press on slot 0 leaves the mask at exactly 1.
        f.controller->params[kParamLockedSlots] = 0.0;
        refreshSnapshot(f.state, f.controller.get());
        // Clearing the handler's edits leaves only this press's edits for the value case to check.
        f.handler->edits.clear();
        f.input.pointerMove(c.x, c.y);
        EXPECT_EQ(f.state.hoverTarget, c.target);
        f.input.buttonDown(c.x, c.y);
        EXPECT_TRUE(c.done(f));
        // Releases the button so no press or gesture is left open when the fixture goes.
        f.input.buttonUp();
    }
}
