#pragma once
// The arithmetic of the editor's size: one scale factor maps the 960-unit-wide panel onto device
// pixels. Kept free of the view so the rules can be checked on their own.

#include <optional>
#include <string>
#include <string_view>

namespace tovik::editor {

inline constexpr double kMinScale = 0.75;
inline constexpr double kMaxScale = 2.0;

// Through single precision into [0.75, 2.0]; NaN gives the smallest scale.
double clampScale(double requested);

int scaledWidth(double scale);
int scaledHeight(double scale, int baseHeight);

// The scale a host-offered device size stands for, or nothing when the size is not one the
// panel can take (scale out of range, or a height that does not follow the width).
std::optional<double> scaleForSize(int width, int height, int baseHeight);

// The largest scale whose panel fits a work area with room left for the host's own frame.
double fitScaleForArea(int workWidth, int workHeight, int baseHeight);

// The scale a corner drag asks for, from the device offsets since the press.
double cornerDragScale(double startScale, int dx, int dy, int baseHeight);

// Side of the square resize handle at the bottom-right, in device pixels.
int resizeCornerSize(double scale);
bool inResizeCorner(int x, int y, int width, int height, double scale);

// The file keeps the user's own choices: the scale they picked (none until they pick one, written
// "auto", so that the host's or the display's scale applies) and whether the details are shown.
struct ScaleFileContent {
    std::optional<double> scale;
    std::optional<bool> detailsShown;
};

// The whole file is ignored when its first value is neither "auto" nor a finite scale within
// range.
std::optional<ScaleFileContent> parseScaleFile(std::string_view text);
std::string formatScaleFile(std::optional<double> scale, bool detailsShown);
std::string scaleFilePath();

} // namespace tovik::editor
