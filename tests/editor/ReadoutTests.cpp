// The slot read-outs in their parameters' units, and the lines of the status row and footer at
// every scale.

#include "editor/EditorState.h"
#include "editor/HoverHelp.h"
#include "editor/PanelText.h"
#include "editor/platform/CairoCanvas.h"
#include "model/Catalogue.h"

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tovik::test {
namespace {

using namespace editor;

// The normalized value of a plain one, by the parameter's own mapping.
float normalizedOf(int32_t type, int param, double plain) {
    const ParamDescriptor d = paramDescriptor(type, param);
    // This inverts the parameter's mapping. A log range gives ln(plain/min)/ln(max/min), so plain
    // 100 on a 10..1000 range gives 0.5. A linear range gives (plain − min)/(max − min).
    const double v =
        d.log ? std::log(plain / d.min) / std::log(d.max / d.min) : (plain - d.min) / (d.max - d.min);
    // The value is narrowed to float because plainValueText takes a float normalized value, so
    // each case also goes through a float round trip.
    return static_cast<float>(v);
}

TEST(Readouts, EachValueInItsParametersUnit) {
    struct Case {
        int32_t type;
        int param;
        double plain;
        const char* text;
    };
    const Case cases[] = {
        {kModuleDelay, 0, 84.3, "84.3 ms"},
        {kModuleDelay, 0, 8.0, "8.00 ms"},
        {kModuleDelay, 0, 420.0, "420 ms"},
        {kModuleDelay, 0, 1500.0, "1.50 s"},
        {kModuleDelay, 2, 2484.0, "2.48 kHz"},
        {kModuleDelay, 2, 14000.0, "14.0 kHz"},
        {kModuleDelay, 2, 300.0, "300 Hz"},
        {kModuleComb, 0, 40.0, "40.0 Hz"},
        {kModulePhaser, 0, 0.03, "0.03 Hz"},
        {kModuleDelay, 1, 0.46, "46%"},
        {kModuleDelay, 3, 1.0, "100%"},
        {kModuleReverb, 0, 0.2, "20%"},
        {kModuleReverb, 4, 1.0, "1.00 ms"},
        {kModuleDistortion, 0, 1.0, "+0.0 dB"},
        {kModuleDistortion, 0, 60.0, "+35.6 dB"},
        {kModuleDistortion, 0, 0.5, "-6.0 dB"},
        {kModuleBitcrush, 0, 8.25, "8.2 bit"},
        {kModuleBitcrush, 1, 48000.0, "48.0 kHz"},
        {kModulePhaser, 4, 4.5, "5"},
        {kModulePhaser, 4, 2.0, "2"},
        {kModuleFlanger, 4, 0.3, "0.30 ms"},
        {kModuleReverse, 0, 1200.0, "1.20 s"},
        // Selectors stay plain numbers.
        {kModuleDistortion, 1, 3.0, "3.00"},
        {kModuleChop, 1, 5.0, "5.00"},
    };
    for (const Case& c : cases) {
        const ParamDescriptor d = paramDescriptor(c.type, c.param);
        // The trace names the module and parameter, so a failing case shows which one it was.
        SCOPED_TRACE(std::string(moduleName(c.type)) + " " + d.name);
        // The cases expect about three significant digits, with a switch of unit at a thousand, so
        // 1500 ms reads "1.50 s" and 2484 Hz reads "2.48 kHz". Ratios read as dB, so 60 gives
        // "+35.6 dB" and 0.5 gives "-6.0 dB".
        EXPECT_EQ(plainValueText(d, normalizedOf(c.type, c.param, c.plain)), c.text);
    }
    // Outside 0..1 and NaN read as the ends of the range.
    const ParamDescriptor time = paramDescriptor(kModuleDelay, 0);
    // NaN matches the 8 ms case above and 7.0 matches the 1500 ms case, so this range runs from 8
    // ms to 1.5 s.
    EXPECT_EQ(plainValueText(time, std::nanf("")), "8.00 ms");
    EXPECT_EQ(plainValueText(time, 7.0f), "1.50 s");
}

TEST(Readouts, EveryParameterHasAUnitAndATitle) {
    for (const ModuleDescriptor& row : moduleCatalogue()) {
        for (int p = 0; p < row.paramCount; ++p) {
            const ParamDescriptor& d = row.params[p];
            SCOPED_TRACE(std::string(row.name) + " " + d.name);
            // ASSERT stops this parameter before the next line builds a std::string from a null
            // title.
            ASSERT_NE(d.title, nullptr);
            EXPECT_GT(std::string(d.title).size(), 2u);
            // A fraction is a percentage; anything reaching past 1 has a unit of its own or is a
            // selector.
            if (d.unit == kUnitPercent) {
                EXPECT_GE(d.min, 0.0f);
                EXPECT_LE(d.max, 1.0f);
            }
            // A 0..1 range without a unit is only allowed for the two named selectors.
            if (d.min >= 0.0f && d.max <= 1.0f && d.unit == kUnitNone) {
                const std::string name = d.name;
                EXPECT_TRUE(name == "SHAPE" || name == "MODE") << "a fraction without a unit";
            }
        }
    }
}

// The value sits right-aligned in its column with the name on the left: both together must fit
// the column (154 units), the value alone its own part of it (94), at any value and scale.
TEST(Readouts, NameAndValueFitTheColumnAtEveryScale) {
    for (const double scale : {0.75, 1.0, 1.5, 2.0}) {
        // The tiny surface only supplies a context for measuring text; nothing is drawn on it.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
        cairo_t* cr = cairo_create(surface);
        CairoCanvas canvas(cr, scale, scale);
        for (const ModuleDescriptor& row : moduleCatalogue()) {
            for (int p = 0; p < row.paramCount; ++p) {
                const ParamDescriptor& d = row.params[p];
                double widest = 0.0;
                std::string widestText;
                // The test samples 201 evenly spaced normalized values (0, 0.005, … 1) and keeps
                // the widest text, because width depends on both the digits and the unit shown.
                for (int step = 0; step <= 200; ++step) {
                    const std::string value = plainValueText(d, static_cast<float>(step / 200.0));
                    const double width = canvas.textWidth(value, Font::Small);
                    if (width > widest) {
                        widest = width;
                        widestText = value;
                    }
                }
                const std::string line = std::string(d.name) + "  " + widestText;
                // The limits stay the same at every scale, so textWidth is compared in logical
                // units.
                EXPECT_LE(canvas.textWidth(line, Font::Small), 154.0) << line << " at scale " << scale;
                EXPECT_LE(widest, 94.0) << widestText << " at scale " << scale;
            }
        }
        // The context is destroyed before the surface it draws on.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

// Every help line the footer can show: each panel control, each slot control on every module's
// every parameter, the evolve buttons, a browser card and the typing states.
std::vector<std::string> everyHelpLine() {
    std::vector<std::string> lines;
    EditorState state;
    // These targets need nothing more than a hovered target and slot 0.
    const int32_t plain[] = {TargetRandom, TargetIntensity,  TargetSave,       TargetName,
                             TargetDelete, TargetPresetPrev, TargetPresetNext, TargetUndo,
                             TargetRedo,   TargetPresetName, TargetDetails,    TargetAmount,
                             TargetAbout,  TargetSync,       TargetLevel,      TargetInspirations,
                             TargetScale,  TargetSlotLock,   TargetSlotMute,   TargetSlotRemove};
    state.targetSlot = 0;
    for (const int32_t target : plain) {
        state.hoverTarget = target;
        lines.push_back(hoverHelpText(state));
    }
    state.hoverTarget = TargetCharacter;
    for (int i = 0; i < kCharacterCount; ++i) {
        state.hoverCharacter = i;
        lines.push_back(hoverHelpText(state));
    }
    // The loop includes kModuleCount, so it covers kModuleCount + 1 slot types.
    for (int type = 0; type <= kModuleCount; ++type) {
        // The snapshot stores slot types as floats.
        state.snapshot.slotType[0] = static_cast<float>(type);
        for (const bool page2 : {false, true}) {
            state.slotShowsPage2[0] = page2;
            state.hoverTarget = TargetSlotModule;
            lines.push_back(hoverHelpText(state));
            state.hoverTarget = TargetSlotPage;
            lines.push_back(hoverHelpText(state));
            state.hoverTarget = TargetSlotParam;
            for (int column = 0; column < 5; ++column) {
                state.targetParam = column;
                // Every value of the slot is set at once, so whichever value a page's column maps
                // to takes v.
                for (const float v : {0.0f, 0.37f, 1.0f}) {
                    for (float& value : state.snapshot.slotValues[0])
                        value = v;
                    const std::string line = hoverHelpText(state);
                    // Empty lines are skipped because a column can fall past a module's last
                    // value, as the last test shows for reverb's page 2. The footer test below
                    // rejects any empty line that does get collected.
                    if (!line.empty()) lines.push_back(line);
                }
            }
        }
    }
    // Clearing the hovered target lets evolveHover choose the line.
    state.hoverTarget = TargetNone;
    for (int i = 0; i < 4; ++i) {
        state.evolveHover = i;
        lines.push_back(hoverHelpText(state));
    }
    state.evolveHover = -1;
    // Each flag below is set on top of the ones before and none is cleared, so every line is taken
    // with all earlier states still in force.
    state.browserOpen = true;
    state.browserHover = 0;
    lines.push_back(hoverHelpText(state));
    state.presetListOpen = true;
    lines.push_back(hoverHelpText(state));
    state.aboutOpen = true;
    lines.push_back(hoverHelpText(state));
    state.nameEditing = true;
    lines.push_back(hoverHelpText(state));
    return lines;
}

TEST(HoverHelp, EveryLineIsThereAndFitsTheFooterAtEveryScale) {
    const std::vector<std::string> lines = everyHelpLine();
    for (const std::string& line : lines)
        EXPECT_FALSE(line.empty());
    for (const double scale : {0.75, 1.0, 1.5, 2.0}) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
        cairo_t* cr = cairo_create(surface);
        CairoCanvas canvas(cr, scale, scale);
        for (const std::string& line : lines)
            EXPECT_LE(canvas.textWidth(line, Font::Small), 576.0) << '"' << line << "\" at scale " << scale;
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

TEST(HoverHelp, SlotParametersNameThemselvesAndTheirValue) {
    EditorState state;
    state.snapshot.slotType[2] = kModuleReverb;
    // Value 1 is what column 1 shows on the first page.
    state.snapshot.slotValues[2][1] = 0.5f;
    // Value 6 is set to the top of its range, which reads as 100%.
    state.snapshot.slotValues[2][6] = 1.0f;
    state.hoverTarget = TargetSlotParam;
    state.targetSlot = 2;
    state.targetParam = 1;
    EXPECT_EQ(hoverHelpText(state),
              "REVERB  DAMP, high damping: " + plainValueText(paramDescriptor(kModuleReverb, 1), 0.5f) +
                  ". Drag left or right to change it.");
    state.slotShowsPage2[2] = true; // the second column is the seventh value there
    EXPECT_EQ(hoverHelpText(state), "REVERB  REVERSE, reversed tail: 100%. Drag left or right to change it.");
    state.targetParam = 3; // past reverb's eighth value
    EXPECT_EQ(hoverHelpText(state), "");
    // With nothing hovered, the footer line is empty.
    state.hoverTarget = TargetNone;
    EXPECT_EQ(hoverHelpText(state), "");
}

} // namespace
} // namespace tovik::test
