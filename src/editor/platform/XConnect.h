#pragma once
// Opening and closing the editor's own connections to the X server.

#include <X11/Xlib.h>

typedef struct _cairo_device cairo_device_t;

namespace tovik::editor {

// A server busy with other clients' connections can refuse a new one for a moment (the connect
// fails with EAGAIN); editors and menus open rarely enough to try again a few times.
Display* openDisplay();

// Finishes and drops cairo's device for a connection (taken with cairo_device_reference from a
// surface made on it), then sets it to null; call it before XCloseDisplay. cairo keeps surfaces
// and shared-memory segments per connection whose release waits on the server; closing the
// connection without finishing the device first loses them.
void finishCairoDevice(cairo_device_t*& device);

} // namespace tovik::editor
