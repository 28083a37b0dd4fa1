// ui-scale.txt as any bytes: a parse that is accepted gives a finite scale within the editor's
// range, and a file written from it reads back as the same scale and details flag.
#include "editor/ViewScale.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto content = tovik::editor::parseScaleFile(text);
    if (!content) return 0;
    if (!std::isfinite(content->scale) || content->scale < 0.75 || content->scale > 2.0) std::abort();
    const bool details = content->detailsShown.value_or(true);
    const auto again = tovik::editor::parseScaleFile(tovik::editor::formatScaleFile(content->scale, details));
    if (!again || !again->detailsShown || *again->detailsShown != details) std::abort();
    // Six significant digits: the scale comes back within the last digit written.
    if (std::fabs(again->scale - content->scale) > 5e-6 * content->scale) std::abort();
    return 0;
}
