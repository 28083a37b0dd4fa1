#pragma once
// Editor attach and remove cycles during the soak: createView("editor"), attached to an X11
// window under Xvfb, resized, the run loop's timer driven, removed and released, while audio
// and state traffic go on.
//
// TODO(editor): wire this when the editor lands. It should open a parent window on $DISPLAY
// (make soak runs under xvfb-run when SOAK_EDITOR=1), attach a view a few times per round,
// call onSize and the timer a few times, and check that removed() and the last release leave no
// X resources and no leak. Until then the hook reports itself as not available and the soak
// goes on without it.

#include "Random.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace tovik::soak {

bool editorCyclesAvailable();
// One attach/remove cycle of the controller's editor; false when it failed.
bool runEditorCycle(Steinberg::Vst::IEditController& controller, Random& random);

} // namespace tovik::soak
