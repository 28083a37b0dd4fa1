#include "editor/LevelControls.h"

#include "controller/Controller.h"

namespace tovik::editor {

bool levelToggleHit(int x, int y) {
    return kLevelToggleRect.contains(x, y);
}

bool levelOn(const Controller* controller) {
    return controller != nullptr && controller->params[kParamLevel] >= 0.5;
}

void toggleLevel(Controller& controller) {
    controller.editParameter(kParamLevel, levelOn(&controller) ? 0.0 : 1.0);
    controller.markDirty();
}

} // namespace tovik::editor
