// The intents of the session face that are more than one controller operation.
#include "controller/Controller.h"
#include "model/Catalogue.h"
#include "model/ParameterCodec.h"

#include <algorithm>

namespace tovik {

void Controller::pickModule(int slot, int module) {
    if (slot < 0 || slot >= kMaxSlots || module < 0 || module > kModuleCount) return;
    // The type first: the values that follow land on the new module.
    editParameter(slotTypeParamId(slot), moduleTypeValue(module));
    if (const ModuleDescriptor* descriptor = findModule(module)) {
        const int count = std::min(descriptor->paramCount, kMaxModuleParams);
        for (int j = 0; j < count; ++j)
            editParameter(slotValueParamId(slot, j), descriptor->params[j].defaultValue);
    }
}

void Controller::toggleSetting(int32_t id) {
    if (id < 0 || id >= kParameterCount) return;
    editParameter(id, params[id] >= 0.5 ? 0.0 : 1.0);
    // A setting is no sound of the history, yet the project changed: the host is told it is dirty.
    markDirty();
}

void Controller::captureEdits() {
    pendingOrigin = SoundOrigin::CapturedEdits;
    pushUndo();
}

} // namespace tovik
