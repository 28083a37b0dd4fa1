/*
 * Maps generation characters to accent and tint colours, measures colour contrast, and draws the
 * panel's primitives through Canvas calls alone. These primitives are rounded boxes, buttons,
 * sliders and the padlock, cross and star icons. fillBox and outlineBox are the shared building
 * blocks that buttons and sliders are composed from. The icons work out their geometry from the
 * centre and size of the rectangle they are given.
 */
#include "editor/Drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovik::editor {

namespace {
// Destroy's pair is a shade lighter and darker than the others' would need, so its accent text
// on its dark tint and on hovered cards still reads (4.5:1 and more).
constexpr Rgb kAccents[5] = {{255, 196, 64}, {96, 176, 255}, {255, 96, 96}, {178, 130, 255}, {80, 220, 176}};
// Indexed by character like kAccents, so entry i of both arrays belongs to the same character.
constexpr Rgb kDarks[5] = {{75, 61, 32}, {36, 56, 79}, {70, 30, 34}, {56, 44, 79}, {32, 67, 60}};

double linear(uint8_t channel) {
    const double c = channel / 255.0;
    // Undoes the sRGB transfer curve to get linear light, as relative luminance needs: channel 0
    // gives 0 and 255 gives 1.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Rgb c) {
    // Relative luminance weights green most; white gives 1 and black gives 0.
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
} // namespace

double contrastRatio(Rgb a, Rgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour always goes on top, so the ratio is at least 1 in either argument order;
    // white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb textOn(Rgb fill) {
    // When both contrasts are equal, white wins.
    return contrastRatio(palette::White, fill) >= contrastRatio(palette::TextOnLight, fill)
               ? palette::White
               : palette::TextOnLight;
}

Rgb characterAccent(int character) {
    return character >= 0 && character < 5 ? kAccents[character] : Rgb{255, 255, 255};
}

Rgb characterDark(int character) {
    return character >= 0 && character < 5 ? kDarks[character] : Rgb{75, 75, 79};
}

void fillBox(Canvas& canvas, const Rect& rect, Rgb colour) {
    if (rect.empty()) {
        return;
    }
    // Under 6 tall or 20 wide, the box is a plain rectangle without rounded corners; the 4-wide
    // slider handle is one such case.
    if (rect.height() < 6 || rect.width() < 20) {
        canvas.fillRect(rect, colour);
        return;
    }
    // The corner is 10 from 20 units of height upward and 6 below that, so the 8-tall slider track
    // gets 6.
    const int corner = rect.height() >= 20 ? 10 : 6;
    canvas.roundRect(rect, corner, corner, &colour, nullptr, 0.0);
}

void outlineBox(Canvas& canvas, const Rect& rect, Rgb colour) {
    // Unlike fillBox, it always rounds with corner 10 and does not skip empty or small rectangles.
    canvas.roundRect(rect, 10, 10, nullptr, &colour, 1.0);
}

void drawButton(Canvas& canvas, const Rect& rect, std::string_view text, bool active, bool enabled) {
    if (!enabled) {
        outlineBox(canvas, rect, palette::CardHover);
        canvas.text(rect, text, Font::Normal, palette::TextDim, TextPlace::Centre);
        return;
    }
    fillBox(canvas, rect, active ? palette::CardHover : palette::CardFill);
    outlineBox(canvas, rect, active ? Rgb{255, 90, 130} : palette::Outline);
    canvas.text(rect, text, Font::Normal, palette::TextBright, TextPlace::Centre);
}

void drawSlider(Canvas& canvas, const Rect& rect, double value, bool active, Rgb colour) {
    // The track is 8 units tall and centred on the rectangle's middle row; the rectangle's height
    // only places it.
    const int cy = (rect.top + rect.bottom) / 2;
    fillBox(canvas, {rect.left, cy - 4, rect.right, cy + 4}, palette::SliderTrack);
    // NaN shows as an empty slider; every other value is clamped to 0..1.
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    // Truncated towards the left: with left 100, right 300 and a value of 0.45, the fill ends and
    // the handle centres at x = 190.
    const int x = rect.left + static_cast<int>(v * (rect.right - rect.left));
    fillBox(canvas, {rect.left, cy - 4, x, cy + 4}, active ? palette::SliderActive : colour);
    // The handle is 4 wide and 16 tall, so fillBox draws it as a plain rectangle.
    fillBox(canvas, {x - 2, cy - 8, x + 2, cy + 8}, active ? palette::White : palette::HandleIdle);
}

void drawLabel(Canvas& canvas, const Rect& rect, std::string_view text, Rgb colour, Font font,
               TextPlace place) {
    canvas.text(rect, text, font, colour, place);
}

void drawPadlock(Canvas& canvas, const Rect& rect, bool closed, Rgb colour) {
    const int cx = (rect.left + rect.right) / 2;
    const int h = rect.height();
    // The body takes the lower half of the rectangle and is 10 units wide around its centre.
    const int bodyTop = rect.top + h / 2;
    canvas.fillRect({cx - 5, bodyTop, cx + 5, rect.bottom}, colour);
    // The shackle is the upper half of an ellipse standing on the body; open, it is lifted clear
    // of the body and only its right leg still reaches down into it.
    const int mid = closed ? bodyTop : bodyTop - h * 2 / 7;
    // With h = 28, half is 12, so the shackle ellipse is 24 tall; when open, mid rises 8 above the
    // body's top.
    const int half = h * 3 / 7;
    const Rect shackle{cx - 4, mid - half, cx + 4, mid + half};
    // Going counter-clockwise on screen from the right end to the left end of the horizontal
    // diameter draws the upper half.
    canvas.arc(shackle, {shackle.right, mid}, {shackle.left, mid}, colour, 2.0);
    if (!closed) {
        // When open, only the right leg is drawn, from the raised shackle down to the body; the
        // left end stays in the air.
        canvas.line({cx + 3, mid}, {cx + 3, bodyTop}, colour, 2.0);
    }
}

void drawCross(Canvas& canvas, const Rect& rect, Rgb colour, double penWidth) {
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    // Each stroke spans half the smaller side and r is never less than 1: a 16×16 rectangle gives
    // r = 4.
    const int r = std::max(1, std::min(rect.width(), rect.height()) / 4);
    canvas.line({cx - r, cy - r}, {cx + r, cy + r}, colour, penWidth);
    canvas.line({cx - r, cy + r}, {cx + r, cy - r}, colour, penWidth);
}

void drawStar(Canvas& canvas, const Rect& rect, bool filled, Rgb colour) {
    const double cx = (rect.left + rect.right) * 0.5;
    const double cy = (rect.top + rect.bottom) * 0.5 + 1.0; // the points' centre sits below the middle
    // Two units of margin keep the pen inside the rectangle: a 20×20 rectangle gives outer 8 and
    // inner 3.6.
    const double outer = std::min(rect.width(), rect.height()) * 0.5 - 2.0;
    const double inner = outer * 0.45;
    Point points[10];
    for (int i = 0; i < 10; ++i) {
        // Starts straight up at −π/2 and steps 36°, so the even points are the five tips and the
        // odd points the notches between them.
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double radius = i % 2 == 0 ? outer : inner;
        points[i] = {static_cast<int>(std::lround(cx + radius * std::cos(angle))),
                     static_cast<int>(std::lround(cy + radius * std::sin(angle)))};
    }
    // Always outlined; filled only when filled is set.
    canvas.polygon(points, 10, filled ? &colour : nullptr, &colour, 1.5);
}

} // namespace tovik::editor
