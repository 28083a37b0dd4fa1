#include "editor/Drawing.h"

#include <algorithm>
#include <cmath>

namespace tovik::editor {

namespace {
constexpr Rgb kAccents[5] = {{255, 196, 64}, {96, 176, 255}, {255, 86, 86}, {178, 130, 255}, {80, 220, 176}};
constexpr Rgb kDarks[5] = {{75, 61, 32}, {36, 56, 79}, {75, 33, 37}, {56, 44, 79}, {32, 67, 60}};
} // namespace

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
    if (rect.height() < 6 || rect.width() < 20) {
        canvas.fillRect(rect, colour);
        return;
    }
    const int corner = rect.height() >= 20 ? 10 : 6;
    canvas.roundRect(rect, corner, corner, &colour, nullptr, 0.0);
}

void outlineBox(Canvas& canvas, const Rect& rect, Rgb colour) {
    canvas.roundRect(rect, 10, 10, nullptr, &colour, 1.0);
}

void drawButton(Canvas& canvas, const Rect& rect, std::string_view text, bool active) {
    fillBox(canvas, rect, active ? palette::CardHover : palette::CardFill);
    outlineBox(canvas, rect, active ? Rgb{255, 90, 130} : palette::Outline);
    canvas.text(rect, text, Font::Normal, active ? palette::TextBright : palette::TextDim, TextPlace::Centre);
}

void drawSlider(Canvas& canvas, const Rect& rect, double value, bool active, Rgb colour) {
    const int cy = (rect.top + rect.bottom) / 2;
    fillBox(canvas, {rect.left, cy - 4, rect.right, cy + 4}, palette::SliderTrack);
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    const int x = rect.left + static_cast<int>(v * (rect.right - rect.left));
    fillBox(canvas, {rect.left, cy - 4, x, cy + 4}, active ? palette::SliderActive : colour);
    fillBox(canvas, {x - 2, cy - 8, x + 2, cy + 8}, active ? palette::White : palette::HandleIdle);
}

void drawLabel(Canvas& canvas, const Rect& rect, std::string_view text, Rgb colour, Font font,
               TextPlace place) {
    canvas.text(rect, text, font, colour, place);
}

} // namespace tovik::editor
