#pragma once
// The texts the panel composes from numbers, and its fixed wordings.

#include "model/Catalogue.h"

#include <string>

namespace tovik::editor {

inline constexpr const char* kUndoGlyph = "\xE2\x86\xB6";       // anticlockwise top semicircle arrow
inline constexpr const char* kRedoGlyph = "\xE2\x86\xB7";       // clockwise top semicircle arrow
inline constexpr const char* kListOpenGlyph = "\xE2\x96\xB2";   // black up-pointing triangle
inline constexpr const char* kListClosedGlyph = "\xE2\x96\xBC"; // black down-pointing triangle

inline constexpr int kAboutLineCount = 9;
extern const char* const kAboutLines[kAboutLineCount];

// "50%" for 0.5; a value that is no number shows as 0.
std::string percentText(double value);
// "UI  125%" for 1.25.
std::string scaleText(double scale);
// "no presets yet", else "position / count" with −1 shown as 0.
std::string presetCounterText(int position, int count);
// "4 presets", "1 preset", or "3-8 / 10     up/down to browse" when entries first..last
// (0-based) are not all of them.
std::string presetPopupHeader(int count, int first, int last);
// What typing in the open preset list has found: a hint before anything is typed.
std::string presetFindText(const std::string& typed, bool found);
std::string statusLineText(int activeModules);
// A slot parameter's value in the module's own units, short enough for its column.
std::string plainValueText(const ParamDescriptor& param, float normalized);

} // namespace tovik::editor
