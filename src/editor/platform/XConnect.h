#pragma once
// Opening the editor's own connection to the X server.

#include <X11/Xlib.h>

namespace tovik::editor {

// A server busy with other clients' connections can refuse a new one for a moment (the connect
// fails with EAGAIN); editors and menus open rarely enough to try again a few times.
Display* openDisplay();

} // namespace tovik::editor
