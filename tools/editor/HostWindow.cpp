#include "HostWindow.h"

#include <X11/Xutil.h>

namespace tovik::editorhost {

HostWindow::~HostWindow() {
    if (display == nullptr) return;
    if (window != 0) XDestroyWindow(display, window);
    XCloseDisplay(display);
}

bool HostWindow::open(int w, int h, const char* title) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 0, BlackPixel(display, screen),
                                 BlackPixel(display, screen));
    width = requestedWidth = w;
    height = requestedHeight = h;
    XStoreName(display, window, title);
    deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XFlush(display);
    return true;
}

void HostWindow::resize(int w, int h) {
    requestedWidth = w;
    requestedHeight = h;
    width = w;
    height = h;
    XResizeWindow(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(display);
}

HostWindow::Events HostWindow::pump() {
    Events events;
    while (XPending(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
        if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow) {
            events.closeRequested = true;
        } else if (ev.type == ConfigureNotify && ev.xconfigure.window == window) {
            width = ev.xconfigure.width;
            height = ev.xconfigure.height;
            // Our own requests come back as ConfigureNotify too; only other sizes are the user's.
            if (width != requestedWidth || height != requestedHeight) {
                events.userResized = true;
                events.width = width;
                events.height = height;
            }
        }
    }
    return events;
}

} // namespace tovik::editorhost
