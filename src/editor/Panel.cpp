#include "editor/Panel.h"

#include "editor/Drawing.h"

#include <cmath>

namespace tovik::editor {

void paintPanel(Canvas& canvas, EditorState& state, Controller* /*controller*/) {
    const int h = state.baseHeight();
    canvas.fillRect({0, 0, kLogicalWidth, h}, palette::Background);
    fillBox(canvas, {0, 0, kLogicalWidth, 72}, palette::HeaderFill);
    fillBox(canvas, {0, 72, kLogicalWidth, 73}, palette::Outline);
    canvas.text({28, 16, 450, 52}, "TOVIK DICEWRIGHT", Font::Large, palette::TextBright, TextPlace::Left);
    ++state.animationFrame;
}

void refreshSnapshot(EditorState& /*state*/, Controller* /*controller*/) {}

bool snapshotChanged(EditorState& /*state*/, const Controller* /*controller*/) {
    return false;
}

Rect randomAreaDevice(double scale) {
    return {static_cast<int>(std::floor(22 * scale)), static_cast<int>(std::floor(82 * scale)),
            static_cast<int>(std::ceil(938 * scale)), static_cast<int>(std::ceil(292 * scale))};
}

} // namespace tovik::editor
