#include "EditorCycles.h"

namespace tovik::soak {

bool editorCyclesAvailable() {
    return false;
}

bool runEditorCycle(Steinberg::Vst::IEditController&, Random&) {
    return true;
}

} // namespace tovik::soak
