#pragma once
// The editor palette and the small drawing routines every panel element is made of.

#include "editor/platform/Canvas.h"

#include <string_view>

namespace tovik::editor {

namespace palette {
inline constexpr Rgb Background{17, 19, 22};
inline constexpr Rgb HeaderFill{22, 24, 28};
inline constexpr Rgb Outline{51, 56, 62};
inline constexpr Rgb TextBright{232, 232, 240};
inline constexpr Rgb TextDim{140, 147, 154};
inline constexpr Rgb CardFill{29, 32, 37};
inline constexpr Rgb CardHover{41, 45, 51};
inline constexpr Rgb SliderTrack{40, 42, 52};
inline constexpr Rgb SliderActive{150, 218, 255};
inline constexpr Rgb HandleIdle{206, 206, 218};
inline constexpr Rgb White{255, 255, 255};
} // namespace palette

// Accent and dark tint of a generation character; any value outside 0..4 is white on grey.
Rgb characterAccent(int character);
Rgb characterDark(int character);

// Rounded box without outline (plain rectangle when small); nothing when empty.
void fillBox(Canvas& canvas, const Rect& rect, Rgb colour);
void drawButton(Canvas& canvas, const Rect& rect, std::string_view text, bool active);
void drawSlider(Canvas& canvas, const Rect& rect, double value, bool active, Rgb colour);
void drawLabel(Canvas& canvas, const Rect& rect, std::string_view text, Rgb colour, Font font,
               TextPlace place);
// A rounded outline, corner 10, 1-unit pen.
void outlineBox(Canvas& canvas, const Rect& rect, Rgb colour);

} // namespace tovik::editor
