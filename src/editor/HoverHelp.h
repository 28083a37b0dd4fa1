#pragma once
// One line that says what the control under the pointer does, for the panel's status line.

#include "editor/EditorState.h"

#include <string>

namespace tovik::editor {

// The help for the control state.hoverTarget names (with targetSlot and targetParam on a slot
// card), for the evolve button or browser card under the pointer, or for what the keyboard
// does while a name is typed or the preset list is open. Empty where there is nothing to say.
std::string hoverHelpText(const EditorState& state);

} // namespace tovik::editor
