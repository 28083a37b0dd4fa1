#pragma once
// The editor palette and the small drawing routines every panel element is made of.

#include "editor/Canvas.h"

#include <string_view>

namespace tovik::editor {

namespace palette {
inline constexpr Rgb Background{17, 19, 22};
inline constexpr Rgb HeaderFill{22, 24, 28};
inline constexpr Rgb Outline{51, 56, 62};
inline constexpr Rgb TextBright{232, 232, 240};
// Secondary text; light enough for 4.5:1 on hovered cards.
inline constexpr Rgb TextDim{150, 157, 164};
// Secondary text on the character tints, where TextDim is too dark.
inline constexpr Rgb TextOnTint{200, 200, 212};
inline constexpr Rgb CardFill{29, 32, 37};
inline constexpr Rgb CardHover{41, 45, 51};
inline constexpr Rgb SliderTrack{40, 42, 52};
inline constexpr Rgb SliderActive{150, 218, 255};
inline constexpr Rgb HandleIdle{206, 206, 218};
inline constexpr Rgb White{255, 255, 255};
// Text on the character accents, which are too light for white.
inline constexpr Rgb TextOnLight{18, 20, 24};
} // namespace palette

// Accent and dark tint of a generation character; any value outside 0..4 is white on grey.
Rgb characterAccent(int character);
Rgb characterDark(int character);

// Contrast of two colours as the web's accessibility guidelines define it: 1 (none) to 21.
double contrastRatio(Rgb a, Rgb b);
// The text colour that reads on a fill: light text on dark fills, dark text on light ones.
Rgb textOn(Rgb fill);

// Rounded box without outline (plain rectangle when small); nothing when empty.
void fillBox(Canvas& canvas, const Rect& rect, Rgb colour);
// An enabled button is a card with bright text (hovered: lighter card, pink outline); a disabled
// one is only a faint frame with dim text, so the two never look alike.
void drawButton(Canvas& canvas, const Rect& rect, std::string_view text, bool active, bool enabled = true);
void drawSlider(Canvas& canvas, const Rect& rect, double value, bool active, Rgb colour);
void drawLabel(Canvas& canvas, const Rect& rect, std::string_view text, Rgb colour, Font font,
               TextPlace place);
// A rounded outline, corner 10, 1-unit pen.
void outlineBox(Canvas& canvas, const Rect& rect, Rgb colour);

// Small icons, drawn inside rect and centred there.
// A padlock: the shackle closed into the body, or lifted and swung open.
void drawPadlock(Canvas& canvas, const Rect& rect, bool closed, Rgb colour);
// An "x" of two crossing strokes.
void drawCross(Canvas& canvas, const Rect& rect, Rgb colour, double penWidth);
// A five-pointed star, filled or as an outline.
void drawStar(Canvas& canvas, const Rect& rect, bool filled, Rgb colour);

} // namespace tovik::editor
