// The panel painted headless: pixels at the places where its layout puts them, in both layouts
// and at more than one scale.
#include "PanelRender.h"

#include "controller/Controller.h"
#include "editor/Drawing.h"
#include "editor/Panel.h"
#include "editor/PanelText.h"
#include "editor/platform/CairoCanvas.h"
#include "model/Catalogue.h"

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace tovik::test {
namespace {

using namespace editor;

std::string show(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

Rgb glow(Rgb accent, int g) {
    return {static_cast<uint8_t>(18 + accent.r * g / 255), static_cast<uint8_t>(16 + accent.g * g / 255),
            static_cast<uint8_t>(24 + accent.b * g / 255)};
}

class PanelPixels : public ::testing::TestWithParam<double> {
  protected:
    EditorState state() const {
        EditorState s;
        s.scale = GetParam();
        return s;
    }
};

TEST_P(PanelPixels, BackgroundAndEmptySlotsWithoutController) {
    EditorState s = state();
    PanelImage image(s, nullptr);
    EXPECT_EQ(show(image.at(8, 460)), show(palette::Background));
    EXPECT_EQ(show(image.at(480, 30)), show(palette::HeaderFill));
    EXPECT_EQ(show(image.at(480, 72)), show(palette::Outline));
    // Every slot is empty: the pill in character 1's dark tint with "EMPTY" in its accent.
    for (int k = 0; k < 6; ++k) {
        const int top = 494 + 60 * k;
        EXPECT_EQ(show(image.at(814, top + 13)), show(characterDark(1))) << "slot " << k;
        EXPECT_GT(image.countOther({830, top + 6, 868, top + 20}, characterDark(1)), 10) << "slot " << k;
        // No remove button on an empty slot.
        EXPECT_EQ(image.countOther({904, top + 6, 918, top + 20}, palette::CardFill), 0) << "slot " << k;
    }
}

TEST_P(PanelPixels, SelectedCharacterCard) {
    Controller* controller = makeController();
    controller->newRandomSound(2);
    EditorState s = state();
    refreshSnapshot(s, controller);
    PanelImage image(s, controller);
    // Card 2 {392, 302, 568, 336}: dark fill, 2-unit outline in its accent.
    EXPECT_EQ(show(image.at(550, 319)), show(characterDark(2)));
    EXPECT_EQ(show(image.at(392, 319)), show(characterAccent(2)));
    EXPECT_EQ(show(image.at(393, 319)), show(characterAccent(2)));
    // Card 0 is neither selected nor hovered.
    EXPECT_EQ(show(image.at(190, 319)), show(palette::CardFill));
    EXPECT_EQ(show(image.at(24, 319)), show(palette::Outline));
    releaseController(controller);
}

TEST_P(PanelPixels, RandomBorderAndGlow) {
    const Rgb accent = characterAccent(1);
    struct Case {
        bool hot;
        int x;
        Rgb expected;
    };
    const Case cases[] = {
        {true, 24, glow(accent, 140)},
        {true, 25, glow(accent, 70)},
        {true, 26, accent},
        {true, 27, accent},
        {false, 26, glow(accent, 48)},
        {false, 27, glow(accent, 24)},
        {false, 28, palette::Outline},
        {false, 29, palette::Background},
    };
    for (const Case& c : cases) {
        EditorState s = state();
        s.hoverTarget = c.hot ? TargetRandom : TargetNone;
        PanelImage image(s, nullptr);
        EXPECT_EQ(show(image.at(c.x, 200)), show(c.expected)) << (c.hot ? "hot" : "idle") << " x " << c.x;
        // The same ring on the right side.
        EXPECT_EQ(show(image.at(959 - c.x, 200)), show(c.expected))
            << (c.hot ? "hot" : "idle") << " x " << c.x;
    }
}

TEST_P(PanelPixels, MutedAndLockedSlot) {
    Controller* controller = makeController();
    controller->newRandomSound(1);
    ASSERT_GT(controller->chain.count, 0);
    controller->params[kParamFirstMute] = 1.0;
    controller->params[kParamLockedSlots] = 1.0 / 63.0;
    EditorState s = state();
    refreshSnapshot(s, controller);
    PanelImage image(s, controller);
    EXPECT_EQ(show(image.at(814, 494 + 13)), show(palette::HeaderFill));
    // The remove button of a filled slot.
    EXPECT_EQ(show(image.at(904, 494 + 13)), show(Rgb{74, 54, 58}));
    // The lock of slot 0 is closed: an accent box with the shackle's arc through its lower half only.
    const Rgb accent = characterAccent(controller->character);
    EXPECT_EQ(show(image.at(65, 494 + 7)), show(accent));
    EXPECT_EQ(show(image.at(71, 494 + 14)), show(Rgb{20, 20, 26}));
    EXPECT_EQ(show(image.at(71, 494 + 6)), show(accent));
    // Slot 1's lock is open: its own fill, arc again only below.
    EXPECT_EQ(show(image.at(65, 554 + 7)), show(Rgb{34, 34, 42}));
    EXPECT_EQ(show(image.at(73, 554 + 14)), show(Rgb{110, 110, 126}));
    EXPECT_EQ(show(image.at(73, 554 + 6)), show(Rgb{34, 34, 42}));
    releaseController(controller);
}

TEST_P(PanelPixels, BottomBarAndPopupInBothLayouts) {
    for (const bool details : {true, false}) {
        const int delta = details ? 0 : 156;
        EditorState s = state();
        s.detailsShown = details;
        s.presetListOpen = true;
        s.presetEntries = {
            {"One", "CHOP", 0}, {"Two", "DELAY", 1}, {"Three", "REVERB", 2}, {"Four", "SKEW", 3}};
        PanelImage image(s, nullptr);
        const std::string layout = details ? "details" : "compact";
        // "<" button {24, 874 − δ, 60, 900 − δ}: outline, then its fill; background just above.
        EXPECT_EQ(show(image.at(24, 887 - delta)), show(palette::Outline)) << layout;
        EXPECT_EQ(show(image.at(28, 887 - delta)), show(palette::CardFill)) << layout;
        EXPECT_EQ(show(image.at(28, 872 - delta)), show(palette::Background)) << layout;
        // "DEL" ends the bar at x = 936, with the next pixel background.
        EXPECT_EQ(show(image.at(935, 887 - delta)), show(palette::Outline)) << layout;
        EXPECT_EQ(show(image.at(936, 887 - delta)), show(palette::Background)) << layout;
        // The pop-up's bottom edge: its outline on the last row, the shadow below it.
        EXPECT_EQ(show(image.at(400, 869 - delta)), show(characterAccent(1))) << layout;
        EXPECT_EQ(show(image.at(400, 871 - delta)), show(Rgb{8, 8, 12})) << layout;
        // Four rows above it: the top edge at 844 − δ − 104.
        EXPECT_EQ(show(image.at(400, 740 - delta)), show(characterAccent(1))) << layout;
        // Status line at H − 20 .. H − 4 holds text, nothing below it.
        const int h = s.baseHeight();
        EXPECT_GT(image.countOther({24, h - 20, 300, h - 4}, palette::Background), 20) << layout;
        EXPECT_EQ(image.countOther({24, h - 3, 300, h}, palette::Background), 0) << layout;
    }
}

TEST_P(PanelPixels, RefusedResizeShowsItsLongerMessage) {
    const int h = kHeightDetails;
    const Rect hint{640, h - 22, 924, h - 4};
    EditorState accepted = state();
    EditorState refused = state();
    refused.resizeRefused = true;
    PanelImage a(accepted, nullptr);
    PanelImage r(refused, nullptr);
    const int acceptedLeft = a.leftmostOther(hint, palette::Background);
    const int refusedLeft = r.leftmostOther(hint, palette::Background);
    EXPECT_LT(refusedLeft, acceptedLeft);
    EXPECT_GT(refusedLeft, hint.left);
    // Right-aligned: both reach the box's right end and stay inside it.
    EXPECT_GT(a.countOther({910, h - 22, 924, h - 4}, palette::Background), 0);
    EXPECT_GT(r.countOther({910, h - 22, 924, h - 4}, palette::Background), 0);
    EXPECT_EQ(a.countOther({924, h - 22, 940, h - 4}, palette::Background), 0);
    EXPECT_EQ(r.countOther({924, h - 22, 940, h - 4}, palette::Background), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelPixels, ::testing::Values(1.0, 2.0));

TEST(PanelText, NumbersInTheirWords) {
    const std::pair<std::string, std::string> cases[] = {
        {percentText(0.5), "50%"},
        {percentText(0.004), "0%"},
        {percentText(std::nan("")), "0%"},
        {scaleText(1.25), "UI  125%"},
        {scaleText(0.75), "UI  75%"},
        {presetCounterText(-1, 5), "0 / 5"},
        {presetCounterText(4, 5), "5 / 5"},
        {presetCounterText(-1, 0), "no presets yet"},
        {presetPopupHeader(4, 0, 3), "4 presets"},
        {presetPopupHeader(1, 0, 0), "1 preset"},
        {presetPopupHeader(10, 2, 7), "3-8 / 10     up/down to browse"},
        {presetFindText("", false), "type to find"},
        {presetFindText("dru", true), "find: dru_"},
        {presetFindText("qx", false), "find: qx_   no match"},
        {statusLineText(1).substr(0, 28), "1 module active   -   v1.9  "},
        {statusLineText(2).substr(0, 17), "2 modules active "},
    };
    for (const auto& [got, expected] : cases) {
        EXPECT_EQ(got, expected);
    }
}

// Every fixed text must fit its box with Inter at every scale; text is measured the way it is drawn.
TEST(PanelText, FixedTextsFitTheirBoxes) {
    struct Case {
        std::string text;
        Font font;
        int width;
    };
    std::vector<Case> cases = {
        {"TOVIK DICEWRIGHT", Font::Large, 422},
        {"CREATIVE EFFECT CHAIN / 1.9", Font::Normal, 280},
        {"R A N D O M", Font::Large, 880},
        {"press to explore another possibility", Font::Small, 880},
        {"SIGNAL PATH  /  SERIES", Font::Normal, 576},
        {"INTENSITY", Font::Normal, 136},
        {percentText(1.0), Font::Normal, 74},
        {"DETAILS  +", Font::Normal, 112},
        {"+  ADD AN EFFECT", Font::Normal, 674},
        {"PARAMS  1/2 >", Font::Small, 164},
        {"ANGEL  2/2 >", Font::Small, 164},
        {"ACTIVE", Font::Small, 78},
        {"MUTED", Font::Small, 78},
        {"EMPTY", Font::Small, 78},
        {"SAVE AS", Font::Normal, 80},
        {"NAME", Font::Small, 104},
        {"DEL", Font::Normal, 86},
        {presetCounterText(205, 206), Font::Small, 80},
        {"no presets yet", Font::Small, 80},
        {presetPopupHeader(206, 176, 205), Font::Small, 322},
        {statusLineText(6), Font::Small, 576},
        {scaleText(2.0), Font::Small, 88},
        {"HOST DID NOT ACCEPT RESIZE", Font::Small, 284},
        {"ABOUT", Font::Small, 72},
        {"TOVIK DICEWRIGHT", Font::Large, 636},
    };
    for (int i = 0; i < 5; ++i) {
        cases.push_back({characterName(i), Font::Normal, 148});
    }
    for (int type = 1; type <= 17; ++type) {
        cases.push_back({moduleName(type), Font::Normal, 674});
        for (int p = 0; p < findModule(type)->paramCount; ++p) {
            // The name on the left of a parameter column, its value on the right.
            const ParamDescriptor param = paramDescriptor(type, p);
            cases.push_back({std::string(param.name) + "  " + plainValueText(param, 1.0f), Font::Small, 154});
        }
    }
    for (const char* line : kAboutLines) {
        cases.push_back({line, Font::Normal, 672});
    }
    for (const double scale : {0.75, 1.0, 1.5, 2.0}) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
        cairo_t* cr = cairo_create(surface);
        CairoCanvas canvas(cr, scale, scale);
        for (const Case& c : cases) {
            EXPECT_LE(canvas.textWidth(c.text, c.font), c.width) << '"' << c.text << "\" at scale " << scale;
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

} // namespace
} // namespace tovik::test
