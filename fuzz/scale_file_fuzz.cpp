// ui-scale.txt as any bytes: a parse that is accepted gives no scale ("auto") or a finite one within
// the editor's range, and a file written from it reads back as the same scale and details flag.
#include "editor/ViewScale.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto content = tovik::editor::parseScaleFile(text);
    if (!content) return 0;
    const std::optional<double> scale = content->scale;
    if (scale && (!std::isfinite(*scale) || *scale < 0.75 || *scale > 2.0)) std::abort();
    const bool details = content->detailsShown.value_or(true);
    const auto again = tovik::editor::parseScaleFile(tovik::editor::formatScaleFile(scale, details));
    if (!again || !again->detailsShown || *again->detailsShown != details) std::abort();
    if (again->scale.has_value() != scale.has_value()) std::abort();
    // Six significant digits: the scale comes back within the last digit written.
    if (scale && std::fabs(*again->scale - *scale) > 5e-6 * *scale) std::abort();
    return 0;
}
