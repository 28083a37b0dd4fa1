/*
 * Implements the size arithmetic: clamping a scale, turning it into device width and height,
 * recognising a size the host offers, fitting a work area and converting corner drags. It also
 * reads and writes the one-line scale file. Every function here works from its arguments alone,
 * except scaleFilePath, which asks presetDirectory.
 */
#include "editor/ViewScale.h"

#include "editor/EditorState.h"
#include "presets/PresetLocation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tovik::editor {

double clampScale(double requested) {
    // The scale goes through float, so the result equals what float storage holds. NaN fails both
    // comparisons and is caught by isfinite. +inf is brought down to the maximum first.
    float s = static_cast<float>(requested);
    if (s < static_cast<float>(kMinScale)) s = static_cast<float>(kMinScale);
    if (s > static_cast<float>(kMaxScale)) s = static_cast<float>(kMaxScale);
    if (!std::isfinite(s)) s = static_cast<float>(kMinScale);
    return static_cast<double>(s);
}

int scaledWidth(double scale) {
    return static_cast<int>(std::lround(kLogicalWidth * scale));
}

int scaledHeight(double scale, int baseHeight) {
    return static_cast<int>(std::lround(baseHeight * scale));
}

std::optional<double> scaleForSize(int width, int height, int baseHeight) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const double s = width / static_cast<double>(kLogicalWidth);
    // The slack around 0.75 and 2.0 lets sizes rounded at the range's ends through. The returned
    // scale is not clamped.
    if (s < 0.749 || s > 2.001) return std::nullopt;
    // For example, 1440 wide gives 1.5; with baseHeight 600 the height must be within one pixel of
    // 900, so 899 to 901.
    if (std::abs(height - scaledHeight(s, baseHeight)) > 1) return std::nullopt;
    return s;
}

double fitScaleForArea(int workWidth, int workHeight, int baseHeight) {
    // For example, a 1920 × 1080 area with baseHeight 600 gives a = (1080 − 96) / 600 = 1.64 and b
    // = (1920 − 48) / 960 = 1.95, so the clamped minimum 1.64 is used.
    const double a = (workHeight - 96.0) / baseHeight;
    const double b = (workWidth - 48.0) / kLogicalWidth;
    return clampScale(std::min(a, b));
}

double cornerDragScale(double startScale, int dx, int dy, int baseHeight) {
    const double fx = dx / static_cast<double>(kLogicalWidth);
    const double fy = dy / static_cast<double>(baseHeight);
    // The axis with the larger relative movement decides. With baseHeight 600, dx 96 and dy 20
    // give fx 0.1 and fy 0.033, so the result is start + 0.1. The result is not clamped here.
    return startScale + (std::abs(fx) > std::abs(fy) ? fx : fy);
}

int resizeCornerSize(double scale) {
    // 26 units at the scale, never under 18 pixels: 0.75 gives lround(19.5) = 20.
    return std::max(18, static_cast<int>(std::lround(26 * scale)));
}

bool inResizeCorner(int x, int y, int width, int height, double scale) {
    const int c = resizeCornerSize(scale);
    return x >= width - c && y >= height - c;
}

// Numbers are read and written with from_chars/to_chars: "." whatever the host's locale, and no
// iostreams in the module (their runtime state outlives an unloaded plug-in).
std::optional<ScaleFileContent> parseScaleFile(std::string_view text) {
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    auto skipSpace = [&p, end] {
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
    };
    ScaleFileContent content;
    skipSpace();
    constexpr std::string_view kAuto = "auto";
    // "auto" counts only when followed by whitespace or the end, so "automatic" is tried as a
    // number and rejected.
    if (std::string_view(p, static_cast<size_t>(end - p)).substr(0, kAuto.size()) == kAuto &&
        (p + kAuto.size() == end || std::isspace(static_cast<unsigned char>(p[kAuto.size()])))) {
        p += kAuto.size();
    } else {
        double scale = 0.0;
        const auto scaleRead = std::from_chars(p, end, scale);
        if (scaleRead.ec != std::errc() || !std::isfinite(scale) || scale < kMinScale || scale > kMaxScale)
            return std::nullopt;
        content.scale = scale;
        p = scaleRead.ptr;
    }
    skipSpace();
    long details = 0;
    // The second field is optional; when it does not parse, detailsShown stays empty. Any nonzero
    // integer means shown.
    if (std::from_chars(p, end, details).ec == std::errc()) content.detailsShown = details != 0;
    return content;
}

std::string formatScaleFile(std::optional<double> scale, bool detailsShown) {
    std::string line = "auto";
    if (scale) {
        char number[64];
        const auto written =
            std::to_chars(number, number + sizeof number, *scale, std::chars_format::general, 6);
        line.assign(number, written.ec == std::errc() ? written.ptr : number);
    }
    line += detailsShown ? " 1\n" : " 0\n";
    return line;
}

std::string scaleFilePath() {
    return presetDirectory() + "/ui-scale.txt";
}

} // namespace tovik::editor
