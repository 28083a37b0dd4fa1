#include "editor/ViewScale.h"

#include "editor/EditorState.h"
#include "presets/PresetLocation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace tovik::editor {

double clampScale(double requested) {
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
    if (s < 0.749 || s > 2.001) return std::nullopt;
    if (std::abs(height - scaledHeight(s, baseHeight)) > 1) return std::nullopt;
    return s;
}

double fitScaleForArea(int workWidth, int workHeight, int baseHeight) {
    const double a = (workHeight - 96.0) / baseHeight;
    const double b = (workWidth - 48.0) / kLogicalWidth;
    return clampScale(std::min(a, b));
}

double cornerDragScale(double startScale, int dx, int dy, int baseHeight) {
    const double fx = dx / static_cast<double>(kLogicalWidth);
    const double fy = dy / static_cast<double>(baseHeight);
    return startScale + (std::abs(fx) > std::abs(fy) ? fx : fy);
}

int resizeCornerSize(double scale) {
    return std::max(18, static_cast<int>(std::lround(26 * scale)));
}

bool inResizeCorner(int x, int y, int width, int height, double scale) {
    const int c = resizeCornerSize(scale);
    return x >= width - c && y >= height - c;
}

std::optional<ScaleFileContent> parseScaleFile(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    ScaleFileContent content;
    if (!(in >> content.scale) || !std::isfinite(content.scale) || content.scale < kMinScale ||
        content.scale > kMaxScale)
        return std::nullopt;
    long details = 0;
    if (in >> details) content.detailsShown = details != 0;
    return content;
}

std::string formatScaleFile(double scale, bool detailsShown) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    out << scale << ' ' << (detailsShown ? 1 : 0) << '\n';
    return out.str();
}

std::string scaleFilePath() {
    return presetDirectory() + "/ui-scale.txt";
}

} // namespace tovik::editor
