#pragma once
// Opening and closing the editor's own connections to the X server.

#include <X11/Xlib.h>

typedef struct _cairo_device cairo_device_t;
typedef struct _cairo_surface cairo_surface_t;

namespace tovik::editor {

// A server busy with other clients' connections can refuse a new one for a moment (the connect
// fails with EAGAIN); editors and menus open rarely enough to try again a few times.
Display* openDisplay();

// Finishes and drops cairo's device for a connection (taken with cairo_device_reference from a
// surface made on it), then sets it to null; call it before XCloseDisplay. cairo keeps surfaces
// and shared-memory segments per connection whose release waits on the server; closing the
// connection without finishing the device first loses them.
void finishCairoDevice(cairo_device_t*& device);

// True when the visual's pixels at this depth are laid out as cairo's RGB24 images are in
// memory here (24-bit true colour, least significant byte first): an image then goes to the
// server as it is, with no conversion and no second copy.
bool takesRgb24(Display* display, const Visual* visual, int depth);
// Sends the area at (x, y) of an RGB24 image surface to the same place in the drawable, whose
// visual takesRgb24 accepted; false when Xlib refuses the image's description.
bool putRgb24(Display* display, Drawable drawable, GC gc, cairo_surface_t* image, const Visual* visual, int x,
              int y, int width, int height);

} // namespace tovik::editor
