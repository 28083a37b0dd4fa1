#pragma once
// The pointer and keys of a test's X connection, driven through the XTest extension as a user
// would drive them; each call reaches the server before it returns.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tovik::editor::test {

inline void fakePointerTo(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
}

inline void fakeClick(Display* display) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

inline void fakeKey(Display* display, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

} // namespace tovik::editor::test
