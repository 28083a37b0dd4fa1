/*
 * Turns numbers from the editor into the short texts the panel shows: percentages, the UI scale,
 * the preset counter, the pop-up header and the find line, the status line, and a parameter's
 * value in its own unit. Each numeric text is printed through one local helper into a fixed
 * 128-byte buffer, so an over-long result is cut short rather than grown. Values that are not
 * finite, or too large to fit an int, are printed as 0. A parameter's normalized value is clamped
 * to 0..1 before it is mapped to plain units.
 */
#include "editor/PanelText.h"

#include "tovik/Version.h"

#include <cmath>
#include <cstdio>

namespace tovik::editor {

// Must hold exactly kAboutLineCount entries; the " " entries act as blank spacer lines.
const char* const kAboutLines[kAboutLineCount] = {
    "author         the Tovik Dicewright developers",
    "made by        Tovik Audio",
    "version       " TOVIK_VERSION,
    "licence        GNU General Public License 3 or later",
    " ",
    "Tovik Dicewright is free software: you may use, study, share and change it",
    "under the terms of the GNU General Public License, version 3 or later.",
    " ",
    "It comes with NO WARRANTY, to the extent permitted by law.",
};

namespace {

// The pattern is variadic printf, so each value's type must match its conversion; snprintf keeps
// at most 127 characters and always adds the terminator.
std::string format(const char* pattern, auto... values) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

} // namespace

std::string percentText(double value) {
    // Adding 0.5 before truncating to int rounds halves up for positive values: 0.125 gives 12.5 +
    // 0.5 = 13, so "13%".
    const double v = value * 100.0 + 0.5;
    // The 1e9 bound keeps the value inside int range before the cast; NaN and infinities show
    // "0%".
    return format("%d%%", std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int>(v) : 0);
}

std::string scaleText(double scale) {
    const double v = scale * 100.0;
    // lround rounds halves away from zero: a scale of 1.25 gives 125, shown as "UI  125%".
    return format("UI  %ld%%", std::isfinite(v) && std::fabs(v) < 1e9 ? std::lround(v) : 0L);
}

std::string presetCounterText(int position, int count) {
    if (count <= 0) {
        return "no presets yet";
    }
    // Position is 0-based: 2 of 5 shows "3 / 5", and -1 (nothing chosen) shows "0 / 5".
    return format("%d / %d", position < 0 ? 0 : position + 1, count);
}

std::string presetPopupHeader(int count, int first, int last) {
    // The range is shown only when some entries are scrolled out: count 10, first 2, last 7 gives
    // "3-8 / 10".
    if (first > 0 || last < count - 1) {
        return format("%d-%d / %d     up/down to browse", first + 1, last + 1, count);
    }
    return format("%d preset%s", count, count == 1 ? "" : "s");
}

std::string presetFindText(const std::string& typed, bool found) {
    if (typed.empty()) {
        return "type to find";
    }
    // The trailing underscore stands for the typing cursor.
    return "find: " + typed + (found ? "_" : "_   no match");
}

std::string statusLineText(int activeModules) {
    return format("%d module%s active   -   v" TOVIK_VERSION_SHORT "   -   free software, GPL 3",
                  activeModules, activeModules == 1 ? "" : "s");
}

std::string plainValueText(const ParamDescriptor& param, float normalized) {
    // NaN maps to 0; anything else is held to 0..1 before toPlain.
    const float v = std::isfinite(normalized) ? std::fmin(std::fmax(normalized, 0.0f), 1.0f) : 0.0f;
    const double plain = toPlain(param, v);
    const double magnitude = std::fabs(plain);
    switch (param.unit) {
    case kUnitPercent:
        return format("%.0f%%", plain * 100.0);
    case kUnitHertz:
        // Wider values get fewer decimals: 12345 gives "12.3 kHz", 1500 gives "1.50 kHz", 440
        // gives "440 Hz", 55.5 gives "55.5 Hz".
        if (magnitude >= 10000.0) return format("%.1f kHz", plain / 1000.0);
        if (magnitude >= 1000.0) return format("%.2f kHz", plain / 1000.0);
        return format(magnitude >= 100.0 ? "%.0f Hz" : magnitude >= 10.0 ? "%.1f Hz" : "%.2f Hz", plain);
    case kUnitMilliseconds:
        if (magnitude >= 1000.0) return format("%.2f s", plain / 1000.0);
        return format(magnitude >= 100.0 ? "%.0f ms" : magnitude >= 10.0 ? "%.1f ms" : "%.2f ms", plain);
    case kUnitDecibels:
        // The plain value is taken as a linear gain: 2.0 gives "+6.0 dB"; zero or a negative value
        // has no logarithm and shows "-inf dB".
        return plain > 0.0 ? format("%+.1f dB", 20.0 * std::log10(plain)) : std::string("-inf dB");
    case kUnitBits:
        return format("%.1f bit", plain);
    case kUnitCount:
        // The module takes the nearest whole number (halves up), which printf would round to even.
        return format("%d", static_cast<int>(std::floor(plain + 0.5)));
    case kUnitNone:
        break;
    }
    // kUnitNone and any unit not handled above end here: 12345 gives "12.3k", 250 gives "250",
    // 3.14159 gives "3.14".
    if (magnitude >= 10000.0) {
        return format("%.1fk", plain / 1000.0);
    }
    if (magnitude >= 100.0) {
        return format("%.0f", plain);
    }
    if (magnitude >= 10.0) {
        return format("%.1f", plain);
    }
    return format("%.2f", plain);
}

} // namespace tovik::editor
