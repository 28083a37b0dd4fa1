// The panel painted headless: pixels at the places where its layout puts them, in both layouts
// and at more than one scale.
#include "PanelRender.h"

#include "controller/Controller.h"
#include "editor/Drawing.h"
#include "editor/Menus.h"
#include "editor/Panel.h"
#include "editor/PanelLayout.h"
#include "editor/PanelText.h"
#include "editor/platform/CairoCanvas.h"
#include "model/Catalogue.h"
#include "tovik/Version.h"

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    controller->params[muteParamId(0)] = 1.0;
    controller->params[kParamLockedSlots] = lockMaskValue(1);
    EditorState s = state();
    refreshSnapshot(s, controller);
    PanelImage image(s, controller);
    EXPECT_EQ(show(image.at(814, 494 + 13)), show(palette::HeaderFill));
    // The remove button of a filled slot.
    EXPECT_EQ(show(image.at(904, 494 + 13)), show(Rgb{74, 54, 58}));
    // Slot 0's padlock is in the accent, slot 1's in grey: the middle of each body.
    const Rgb accent = characterAccent(controller->character);
    EXPECT_EQ(show(image.at(71, 494 + 16)), show(accent));
    EXPECT_EQ(show(image.at(71, 554 + 16)), show(Rgb{110, 110, 126}));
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
        // "DEL" ends the bar at x = 936, with the next pixel background; with no user preset
        // chosen it is disabled, a faint frame only.
        EXPECT_EQ(show(image.at(935, 887 - delta)), show(palette::CardHover)) << layout;
        EXPECT_EQ(show(image.at(931, 887 - delta)), show(palette::Background)) << layout;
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

// Where things meet an edge: what must stay inside a frame, and what must line up with what.
class PanelEdges : public PanelPixels {};

TEST_P(PanelEdges, CharacterIconsStayInsideTheirCards) {
    EditorState s = state();
    PanelImage image(s, nullptr);
    for (int i = 0; i < 5; ++i) {
        const int left = 24 + 184 * i;
        EXPECT_EQ(image.countOther({left - 6, 304, left - 1, 334}, palette::Background), 0) << "card " << i;
        // The icon is there, in the card's left part.
        EXPECT_GT(
            image.countOther({left + 4, 309, left + 24, 329}, i == 1 ? characterDark(1) : palette::CardFill),
            8)
            << "card " << i;
    }
}

TEST_P(PanelEdges, RandomSubtitleClearsTheFrame) {
    for (const int target : {TargetNone, TargetRandom}) {
        EditorState s = state();
        s.hoverTarget = target;
        PanelImage image(s, nullptr);
        // The subtitle's ink, then an empty band down to the frame's line at 284 (hot: 286).
        EXPECT_GT(image.countOther({300, 264, 660, 281}, palette::Background), 20) << target;
        EXPECT_EQ(image.countOther({40, 281, 920, 284}, palette::Background), 0) << target;
        // The title is between the scene and the subtitle.
        EXPECT_GT(image.countOther({300, 240, 660, 262}, palette::Background), 50) << target;
    }
}

TEST_P(PanelEdges, CompactSlotNumbersSitOnTheCardsMiddle) {
    EditorState s = state();
    s.detailsShown = false;
    PanelImage image(s, nullptr);
    for (int k = 0; k < 6; ++k) {
        const int top = 494 + 34 * k;
        const double number = image.inkMiddle({26, top - 4, 44, top + 32}, palette::Background);
        EXPECT_NEAR(number, top + 14, 1.5) << "slot " << k;
    }
}

TEST_P(PanelEdges, AboutSitsOnTheHeadersMiddleLine) {
    EditorState s = state();
    PanelImage image(s, nullptr);
    const double about = image.inkMiddle({866, 4, 936, 70}, palette::HeaderFill);
    const double scaleText = image.inkMiddle({762, 26, 830, 46}, palette::CardFill);
    EXPECT_NEAR(about, scaleText, 1.0);
}

TEST_P(PanelEdges, PadlockClosedWhenLockedOpenWhenNot) {
    Controller* controller = makeController();
    controller->newRandomSound(1);
    controller->params[kParamLockedSlots] = lockMaskValue(1);
    EditorState s = state();
    s.detailsShown = false;
    refreshSnapshot(s, controller);
    PanelImage image(s, controller);
    for (int k = 0; k < 2; ++k) {
        const int top = 494 + 34 * k;
        const bool locked = k == 0;
        const Rgb colour = locked ? characterAccent(controller->character) : Rgb{110, 110, 126};
        // The body, and the shackle's crown above it.
        EXPECT_EQ(show(image.at(71, top + 16)), show(colour)) << "slot " << k;
        EXPECT_GT(image.countOther({68, top + 2, 75, top + 9}, palette::CardFill), 0) << "slot " << k;
        // Closed, the shackle's left leg stands on the body; open, it hangs clear above it and
        // the crown rises higher.
        EXPECT_EQ(image.countOther({66, top + 11, 70, top + 13}, palette::CardFill) > 0, locked)
            << "slot " << k;
        EXPECT_EQ(image.countOther({68, top + 1, 75, top + 5}, palette::CardFill) > 0, !locked)
            << "slot " << k;
    }
    releaseController(controller);
}

// The chain summary and MORPH share a line: with six long module names on both sides (the
// summaries at their longest) nothing is drawn in the gaps between the summary, MORPH's pieces
// and SWAP, and the slider's handle stays between "A" and "B" at either end.
TEST_P(PanelEdges, MorphRowKeepsItsGapsWithLongChains) {
    int longest = 1;
    for (int type = 1; type <= kModuleCount; ++type)
        if (std::string(moduleName(type)).size() > std::string(moduleName(longest)).size()) longest = type;
    Controller* controller = makeController();
    controller->newRandomSound(2);
    auto fill = [&] {
        for (int k = 0; k < kMaxSlots; ++k)
            ASSERT_TRUE(applyModuleCommand(*controller, k, kCommandFirstModule + longest));
    };
    fill();
    controller->captureEdits();
    controller->rerollSound();
    fill();
    for (const double morph : {0.0, 1.0}) {
        controller->params[kParamMorph] = morph;
        EditorState s = state();
        refreshSnapshot(s, controller);
        ASSERT_GT(s.snapshot.targetSummary.size(), 40u) << "the target is the long chain";
        PanelImage image(s, controller);
        const PanelLayout& l = kDetailsLayout;
        for (const Rect& gap : {Rect{l.chainSummary.right, 376, l.morphLabel.left, 404},
                                Rect{l.morphB.right, 376, l.morphTarget.left, 404},
                                Rect{l.morphTarget.right, 376, l.swap.left, 404}})
            EXPECT_EQ(image.countOther(gap, palette::Background), 0)
                << "morph " << morph << ", gap " << gap.left << ".." << gap.right;
        // The handle's ink reaches above the track, inside the slider's strip.
        const int handle = morph == 0.0 ? l.morphSlider.left : l.morphSlider.right;
        EXPECT_GT(image.countOther({handle - 2, l.morphSlider.top + 1, handle + 2, l.morphSlider.top + 4},
                                   palette::Background),
                  0)
            << "morph " << morph;
        EXPECT_GT(image.countOther(l.morphA, palette::Background), 0);
        EXPECT_GT(image.countOther(l.morphB, palette::Background), 0);
    }
    releaseController(controller);
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelEdges, ::testing::Values(0.75, 1.0, 1.5, 2.0));

// Records the fills in drawing order and, for every text, what lies under its ink: the fill
// painted last under the text's left end, middle and right end as the text is laid out.
class UnderCanvas final : public Canvas {
  public:
    struct Pair {
        std::string text;
        Rect rect;
        Rgb colour;
        Rgb under;
    };

    UnderCanvas()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4)), cr(cairo_create(surface)),
          measure(std::make_unique<CairoCanvas>(cr, 1.0, 1.0)) {}
    ~UnderCanvas() override {
        measure.reset();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    void fillRect(const Rect& rect, Rgb colour) override { fills.push_back({rect, colour}); }
    void fillRects(const Rect* rects, int count, Rgb colour) override {
        for (int i = 0; i < count; ++i) {
            fills.push_back({rects[i], colour});
        }
    }
    void roundRect(const Rect& rect, int, int, const Rgb* fill, const Rgb*, double) override {
        if (fill != nullptr) {
            fills.push_back({rect, *fill});
        }
    }
    void rectOutline(const Rect&, Rgb, double) override {}
    void line(Point, Point, Rgb, double) override {}
    void polyline(const Point*, int, Rgb, double) override {}
    void arc(const Rect&, Point, Point, Rgb, double) override {}
    void ellipse(const Rect& box, const Rgb* fill, const Rgb*, double) override {
        if (fill != nullptr) {
            fills.push_back({box, *fill});
        }
    }
    void polygon(const Point*, int, const Rgb*, const Rgb*, double) override {}
    void text(const Rect& rect, std::string_view utf8, Font font, Rgb colour, TextPlace place) override {
        const double width = measure->textWidth(utf8, font);
        double x0 = rect.left, x1 = std::min<double>(rect.right, rect.left + width);
        if (place == TextPlace::Right || place == TextPlace::RightEllipsis) {
            x0 = std::max<double>(rect.left, rect.right - width);
            x1 = rect.right;
        } else if (place == TextPlace::Centre) {
            const double middle = (rect.left + rect.right) * 0.5;
            x0 = std::max<double>(rect.left, middle - width * 0.5);
            x1 = std::min<double>(rect.right, middle + width * 0.5);
        }
        const int y = place == TextPlace::LeftBottom        ? rect.bottom - 4
                      : place == TextPlace::LeftTopEllipsis ? rect.top + 8
                                                            : (rect.top + rect.bottom) / 2;
        Pair worst{std::string(utf8), rect, colour, colour};
        double lowest = 100.0;
        for (const double x : {x0 + 1.0, (x0 + x1) * 0.5, x1 - 1.0}) {
            const Rgb under = underAt(static_cast<int>(std::floor(x)), y);
            if (contrastRatio(colour, under) < lowest) {
                lowest = contrastRatio(colour, under);
                worst.under = under;
            }
        }
        pairs.push_back(worst);
    }

    std::vector<Pair> pairs;

  private:
    struct Fill {
        Rect rect;
        Rgb colour;
    };
    Rgb underAt(int x, int y) const {
        for (auto it = fills.rbegin(); it != fills.rend(); ++it) {
            if (it->rect.contains(x, y)) {
                return it->colour;
            }
        }
        return {};
    }

    std::vector<Fill> fills;
    cairo_surface_t* surface;
    cairo_t* cr;
    std::unique_ptr<CairoCanvas> measure;
};

// The panel in the states a user meets, for one character: hovering each control, dragging, the
// compact layout, the preset list, naming, the About panel, the browser.
std::vector<std::pair<std::string, EditorState>> panelStates(Controller* controller) {
    EditorState base;
    refreshSnapshot(base, controller);
    std::vector<std::pair<std::string, EditorState>> states;
    auto add = [&](const std::string& name, auto change) {
        EditorState s = base;
        change(s);
        states.emplace_back(name, s);
    };
    add("idle", [](EditorState&) {});
    add("compact", [](EditorState& s) { s.detailsShown = false; });
    for (int target = TargetRandom; target <= TargetLevel; ++target) {
        for (const int slot : {0, 1}) {
            add("hover " + std::to_string(target) + " slot " + std::to_string(slot), [&](EditorState& s) {
                s.hoverTarget = target;
                s.targetSlot = slot;
                s.hoverCharacter = slot;
            });
        }
    }
    add("dragging a slot value", [](EditorState& s) {
        s.dragTarget = TargetSlotParam;
        s.targetSlot = 0;
        s.targetParam = 0;
    });
    add("evolve hovered", [](EditorState& s) { s.evolveHover = 1; });
    add("sync and level on", [](EditorState& s) {
        s.snapshot.sync = true;
        s.snapshot.level = true;
    });
    add("status message", [](EditorState& s) { s.statusMessage = "Favourite updated."; });
    for (const bool details : {true, false}) {
        add(std::string("preset list ") + (details ? "details" : "compact"), [&](EditorState& s) {
            s.detailsShown = details;
            s.presetListOpen = true;
            for (int c = 0; c < 5; ++c) {
                s.presetEntries.push_back({"Preset " + std::to_string(c), "CHOP + DELAY", c});
            }
            s.presetEntries.push_back({"Many", "REVERB", 1});
            s.presetEntries.push_back({"More", "SKEW", 2});
            s.snapshot.presetPosition = controller->character;
            s.presetListHoverRow = 3;
        });
    }
    add("preset list over an unsaved sound", [](EditorState& s) {
        s.presetListOpen = true;
        s.presetEntries.push_back({"Preset", "CHOP", 0});
        s.snapshot.presetPosition = -1;
        s.snapshot.shownPresetName = "(unsaved)";
    });
    add("naming", [](EditorState& s) {
        s.nameEditing = true;
        s.nameEditBuffer = "Night Bus";
    });
    add("about", [](EditorState& s) {
        s.aboutOpen = true;
        s.hoverTarget = TargetAbout;
    });
    for (const bool favourites : {false, true}) {
        add(std::string("browser ") + (favourites ? "favourites" : "all"), [&](EditorState& s) {
            s.browserOpen = true;
            s.browserFavourites = favourites;
            s.browserHover = 1;
        });
    }
    return states;
}

// A controller at a character with a history (the current sound among older ones, one of them a
// favourite), an undo and a redo step, a muted and a locked slot.
Controller* lived(int character) {
    Controller* controller = makeController();
    controller->newRandomSound(character);
    for (int i = 0; i < 3; ++i) {
        controller->rerollSound();
    }
    controller->undo();
    if (!controller->history.empty()) {
        controller->history.front().favourite = true;
    }
    controller->params[muteParamId(1)] = 1.0;
    controller->params[kParamLockedSlots] = lockMaskValue(1);
    return controller;
}

TEST(PanelContrast, EveryTextReadsOnWhatIsUnderIt) {
    for (int character = 0; character < 5; ++character) {
        Controller* controller = lived(character);
        for (auto& [name, s] : panelStates(controller)) {
            UnderCanvas canvas;
            paintPanel(canvas, s, controller);
            ASSERT_GT(canvas.pairs.size(), 30u) << name;
            for (const UnderCanvas::Pair& p : canvas.pairs) {
                // The small controls (remove, favourite) are drawn icons, not letters.
                EXPECT_TRUE(p.text != "x" && p.text != "[+]" && p.text != "[*]") << name << ": " << p.text;
                EXPECT_GE(contrastRatio(p.colour, p.under), 4.5)
                    << "character " << character << ", " << name << ": \"" << p.text << "\" "
                    << show(p.colour) << " on " << show(p.under);
            }
        }
        releaseController(controller);
    }
    // Without a controller the panel takes the space character's colours.
    EditorState s;
    UnderCanvas canvas;
    paintPanel(canvas, s, nullptr);
    for (const UnderCanvas::Pair& p : canvas.pairs) {
        EXPECT_GE(contrastRatio(p.colour, p.under), 4.5) << "no controller: \"" << p.text << '"';
    }
}

TEST(PanelContrast, TheContrastRatioIsTheGuidelinesOne) {
    EXPECT_DOUBLE_EQ(contrastRatio(Rgb{0, 0, 0}, Rgb{255, 255, 255}), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(Rgb{90, 90, 90}, Rgb{90, 90, 90}), 1.0);
    // Mid grey #777 on white is the guidelines' well-known 4.48:1.
    EXPECT_NEAR(contrastRatio(Rgb{0x77, 0x77, 0x77}, Rgb{255, 255, 255}), 4.48, 0.01);
    // Light accents take dark text, dark tints light text.
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(textOn(characterAccent(c)), palette::TextOnLight) << c;
        EXPECT_EQ(textOn(characterDark(c)), palette::White) << c;
    }
}

// DEL, undo and redo drawn while they can act and while they cannot: the text must differ by a
// clear step of contrast and the button's fill must change, in every character.
TEST(PanelContrast, EnabledAndDisabledButtonsLookDifferent) {
    auto find = [](const UnderCanvas& canvas, const std::string& text) {
        for (const UnderCanvas::Pair& p : canvas.pairs) {
            if (p.text == text && p.rect.top >= 800) {
                return p;
            }
        }
        ADD_FAILURE() << "no " << text;
        return UnderCanvas::Pair{};
    };
    for (int character = 0; character < 5; ++character) {
        Controller* fresh = makeController();
        fresh->newRandomSound(character);
        fresh->undoCount = 0;
        fresh->undoIndex = 0;
        Controller* used = lived(character);
        Preset mine;
        mine.name = "Mine";
        used->userPresets.upsert(mine);
        used->currentPresetName = "Mine";

        EditorState off;
        refreshSnapshot(off, fresh);
        EditorState on;
        refreshSnapshot(on, used);
        ASSERT_GE(on.snapshot.presetPosition, used->factoryPresets.size());
        UnderCanvas disabled;
        paintPanel(disabled, off, fresh);
        UnderCanvas enabled;
        paintPanel(enabled, on, used);
        for (const std::string& text :
             {std::string("DEL"), std::string(kUndoGlyph), std::string(kRedoGlyph)}) {
            const UnderCanvas::Pair a = find(enabled, text);
            const UnderCanvas::Pair d = find(disabled, text);
            EXPECT_GE(contrastRatio(a.colour, d.colour), 2.0) << character << ' ' << text;
            EXPECT_NE(show(a.under), show(d.under)) << character << ' ' << text;
        }
        releaseController(used);
        releaseController(fresh);
    }
}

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
        {statusLineText(1), "1 module active   -   v" TOVIK_VERSION_SHORT "   -   free software, GPL 3"},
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
        {"CREATIVE EFFECT CHAIN / " TOVIK_VERSION_SHORT, Font::Normal, 280},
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
        {"MORPH", Font::Small, kDetailsLayout.morphLabel.width()},
        {"A", Font::Normal, kDetailsLayout.morphA.width()},
        {"B", Font::Normal, kDetailsLayout.morphB.width()},
        {"NO TARGET", Font::Small, kDetailsLayout.morphTarget.width()},
        {"SWAP", Font::Small, kDetailsLayout.swap.width() - 8},
        {"MORPH TO", Font::Small, kDetailsLayout.browser.morphTo[0].width() - 8},
        {"TARGET", Font::Small, kDetailsLayout.browser.morphTo[0].width() - 8},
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
