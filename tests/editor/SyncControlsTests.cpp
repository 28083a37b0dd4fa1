// The SYNC and LEVEL switches on the panel, and the note values the slot read-outs show while
// SYNC is on.
#include "PanelRender.h"

#include "controller/Controller.h"
#include "editor/Drawing.h"
#include "editor/LevelControls.h"
#include "editor/Panel.h"
#include "editor/SyncControls.h"
#include "model/Catalogue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace tovik::test {
namespace {

using namespace editor;

// The normalized value of a plain value on a parameter's scale.
float normalizedOf(int32_t type, int param, double plain) {
    // Inverts the parameter's mapping: on a log scale plain = min * (max / min)^value, otherwise
    // plain = min + value * (max - min).
    const ParamDescriptor d = paramDescriptor(type, param);
    if (d.log) return static_cast<float>(std::log(plain / d.min) / std::log(d.max / d.min));
    return static_cast<float>((plain - d.min) / (d.max - d.min));
}

TEST(SyncReadouts, NoteValuesAtTheTempo) {
    // Every case passes this as the DIV argument, and the first case expects chop's rate slot to
    // show DIV's note rather than one taken from its own value.
    const float div16 = normalizedOf(kModuleChop, 1, 3.0); // DIV step 3
    struct Case {
        const char* what;
        int32_t type;
        int param;
        double plain;
        double tempo;
        const char* text;
    };
    // An empty text means the slot keeps its numeric read-out. At 120 BPM a beat is 0.5 s, so 2 Hz
    // is one beat (1/4). At 80 BPM a beat is 0.75 s, and 0.5 s is two thirds of it (1/4T). 6 Hz is
    // 1/6 s, an eighth triplet at 120 BPM. 375 ms is 1.5 eighths of 250 ms (1/8.). 0.25 Hz is 4 s,
    // two bars (2/1). 1500 ms at 200 BPM is five beats, yet the expected text stops at 1/1.
    const Case cases[] = {
        {"chop's rate is its DIV", kModuleChop, 0, 4.0, 120.0, "1/16"},
        {"chop's DIV", kModuleChop, 1, 3.0, 120.0, "1/16"},
        {"chop's WIDTH stays a number", kModuleChop, 2, 0.5, 120.0, ""},
        {"stutter at 2 Hz, 120 BPM", kModuleStutter, 0, 2.0, 120.0, "1/4"},
        {"stutter at 2 Hz, 80 BPM", kModuleStutter, 0, 2.0, 80.0, "1/4T"},
        {"glitch at 6 Hz", kModuleGlitch, 0, 6.0, 120.0, "1/8T"},
        {"delay 375 ms", kModuleDelay, 0, 375.0, 120.0, "1/8."},
        {"delay held to what its line holds", kModuleDelay, 0, 1500.0, 200.0, "1/1"},
        {"tremolo 4 Hz", kModuleTremolo, 0, 4.0, 120.0, "1/8"},
        {"auto pan", kModuleAutoPan, 0, 1.0, 120.0, "1/2"},
        {"phaser", kModulePhaser, 0, 0.5, 120.0, "1/1"},
        {"chorus", kModuleChorus, 0, 1.0, 120.0, "1/2"},
        {"flanger", kModuleFlanger, 0, 0.25, 120.0, "2/1"},
        {"delay feedback is not a time", kModuleDelay, 1, 0.5, 120.0, ""},
        {"ring mod's frequency is a pitch", kModuleRingMod, 0, 220.0, 120.0, ""},
        {"reverb", kModuleReverb, 0, 0.5, 120.0, ""},
    };
    for (const Case& c : cases) {
        // Built on the parameter's own scale, so the read-out gets the normalized value that
        // parameter would hold.
        const float value = normalizedOf(c.type, c.param, c.plain);
        EXPECT_EQ(syncedValueText(c.type, c.param, value, div16, c.tempo), c.text) << c.what;
    }
}

// SYNC and LEVEL side by side: a click flips the switch's own parameter and saved setting,
// leaves the other switch alone, and the panel paints it on at the next timer tick.
TEST(PanelSwitches, ClickFlipsTheParameterAndThePanelShowsIt) {
    // Function and member pointers let one loop body drive either switch.
    struct Switch {
        const char* name;
        const Rect& box;
        bool (*hit)(int x, int y);
        void (*toggle)(SoundSession& session);
        int param;
        bool ExtraSettings::*saved;
        bool PanelSnapshot::*shown;
    };
    const Switch sync{"SYNC",     kSyncToggleRect,      syncToggleHit,       toggleSync,
                      kParamSync, &ExtraSettings::sync, &PanelSnapshot::sync};
    const Switch level{"LEVEL",     kLevelToggleRect,      levelToggleHit,       toggleLevel,
                       kParamLevel, &ExtraSettings::level, &PanelSnapshot::level};
    // Each switch is flipped once, with the other as the one that must stay off.
    const struct {
        const Switch& flipped;
        const Switch& other;
    } cases[] = {{sync, level}, {level, sync}};
    for (const auto& [c, other] : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller for each case, so both switches start off.
        Controller* controller = makeController();
        EditorState s;
        refreshSnapshot(s, controller);
        const Rect& box = c.box;
        // Sampled 4 pixels inside the box's top-left corner.
        const int x = box.left + 4;
        const int y = box.top + 4;
        {
            PanelImage off(s, controller);
            EXPECT_EQ(off.at(x, y).r, palette::CardFill.r);
            EXPECT_EQ(off.at(x, y).g, palette::CardFill.g);
            EXPECT_EQ(off.at(x, y).b, palette::CardFill.b);
        }
        // The hit test takes the box's left and top edges but not its right edge.
        ASSERT_TRUE(c.hit(box.left, box.top));
        EXPECT_FALSE(c.hit(box.right, box.top));
        EXPECT_FALSE(c.hit(600, 360)) << "the row's title stays outside the switch";

        const int32_t counter = controller->changeCounter;
        c.toggle(*controller);
        EXPECT_EQ(controller->getParamNormalized(c.param), 1.0);
        EXPECT_TRUE(controller->extras.*c.saved) << "saved with the project";
        EXPECT_FALSE(controller->extras.*other.saved);
        EXPECT_GT(controller->changeCounter, counter);
        // Called once before the refresh with its result ignored, so the check after the refresh
        // sees only what that refresh changed.
        snapshotChanged(s, controller);
        refreshSnapshot(s, controller);
        EXPECT_TRUE(snapshotChanged(s, controller)) << "the timer repaints for it";
        EXPECT_TRUE(s.snapshot.*c.shown);
        {
            PanelImage on(s, controller);
            // The on colour is not fixed: it follows the controller's character.
            const Rgb dark = characterDark(controller->character);
            EXPECT_EQ(on.at(x, y).r, dark.r);
            EXPECT_EQ(on.at(x, y).g, dark.g);
            EXPECT_EQ(on.at(x, y).b, dark.b);
            // Only the red channel is compared for the other switch.
            EXPECT_EQ(on.at(other.box.left + 4, other.box.top + 4).r, palette::CardFill.r)
                << other.name << " stays off";
        }
        // A second toggle turns both the parameter and the saved flag back off.
        c.toggle(*controller);
        EXPECT_EQ(controller->getParamNormalized(c.param), 0.0);
        EXPECT_FALSE(controller->extras.*c.saved);
        releaseController(controller);
    }
}

} // namespace
} // namespace tovik::test
