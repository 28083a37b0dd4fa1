#pragma once
// Keys the editor reacts to, whichever way they arrive (the window's own key events or the
// host forwarding them through the plug-in view).

#include <cstdint>

namespace tovik::editor {

enum class Key : int32_t {
    Other = 0,
    Escape,
    Enter,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Backspace,
    Delete,
    Tab,
    Z,
    Y,
};

} // namespace tovik::editor
