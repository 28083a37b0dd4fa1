/*
 * Hosts the editor panel as an X11 child window created inside a parent window given by its id,
 * and able to be embedded through XEmbed. open() makes its own connection, the window, cursors and
 * an optional input method, and marks the whole window for painting. The caller then drives
 * pump(), which dispatches each queued event to Impl::handle and afterwards paints what was marked
 * dirty or exposed. Painting goes into an RGB24 image back buffer through a CairoCanvas scaled
 * from the logical size to the client size, and the changed area is copied to the window with
 * XPutImage where the visual allows, or through a cairo xlib surface otherwise. close() destroys
 * the window, then finishes the cairo device and closes the connection.
 */
#include "editor/platform/ChildWindow.h"

#include "editor/platform/XConnect.h"

#include "editor/platform/CairoCanvas.h"
#include "editor/platform/ClipCanvas.h"
#include "editor/platform/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tovik::editor {

namespace {

// Values used with the XEmbed protocol: the version and mapped flag written into _XEMBED_INFO, and
// the message codes read from data.l[1] of incoming client messages or sent to the embedder.
constexpr long kXembedVersion = 0;
constexpr long kXembedMapped = 1;
constexpr long kXembedEmbeddedNotify = 0;
constexpr long kXembedFocusIn = 4;
constexpr long kXembedFocusOut = 5;
constexpr long kXembedRequestFocus = 3;

// Bounding box of two rectangles, where an empty one contributes nothing; {0,0,10,10} with
// {20,5,30,8} gives {0,0,30,10}, so the gap between them is covered too.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// A non-overlap is normalised to the default empty Rect so callers can test empty() and unite()
// skips it; {0,0,10,10} and {5,5,20,20} give {5,5,10,10}.
Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return r.empty() ? Rect{} : r;
}

// Keypad keys share a result with the main ones, and both cases of z and y give one key, so the
// result does not depend on Shift or Caps Lock; any other keysym is Key::Other, which still
// reaches keyDown.
Key keyFor(KeySym sym) {
    switch (sym) {
    case XK_Escape:
        return Key::Escape;
    case XK_Return:
    case XK_KP_Enter:
        return Key::Enter;
    case XK_Up:
    case XK_KP_Up:
        return Key::Up;
    case XK_Down:
    case XK_KP_Down:
        return Key::Down;
    case XK_Left:
    case XK_KP_Left:
        return Key::Left;
    case XK_Right:
    case XK_KP_Right:
        return Key::Right;
    case XK_Home:
        return Key::Home;
    case XK_End:
        return Key::End;
    case XK_BackSpace:
        return Key::Backspace;
    case XK_Delete:
    case XK_KP_Delete:
        return Key::Delete;
    case XK_Tab:
        return Key::Tab;
    case XK_z:
    case XK_Z:
        return Key::Z;
    case XK_y:
    case XK_Y:
        return Key::Y;
    default:
        return Key::Other;
    }
}

} // namespace

// State shared by the event handlers and the paint path; display is null whenever no connection is
// open, and windowAlive drops to false when the window is destroyed, by close() or by a
// DestroyNotify from the server.
struct ChildWindow::Impl {
    explicit Impl(WindowEvents& e) : events(e) {}

    WindowEvents& events;
    Display* display = nullptr;
    Window window = 0;
    Window embedder = 0;
    bool windowAlive = false;
    int clientWidth = 0;
    int clientHeight = 0;
    // The client size divided by this gives the canvas scale; a 1920x1872 client over the default
    // 960x936 draws at 2.0 in both directions.
    int logicalWidth = 960;
    int logicalHeight = 936;

    cairo_surface_t* backBuffer = nullptr;
    cairo_surface_t* windowSurface = nullptr;
    cairo_device_t* cairoDevice = nullptr; // the connection's, finished before it closes
    // Where the window's pixel layout is cairo's own, the back buffer goes out with one
    // XPutImage, without cairo staging a second copy of it.
    GC copyGc = nullptr;
    // Read together with the window surface and consulted by directCopyPossible().
    int windowDepth = 0;
    Visual* windowVisual = nullptr;
    // Kept with the back buffer so the canvas's scaled fonts survive from one frame to the next.
    cairo_t* bufferContext = nullptr;
    std::unique_ptr<CairoCanvas> bufferCanvas;
    double canvasScaleX = 0;
    double canvasScaleY = 0;
    // False whenever the back buffer's pixels do not hold the panel (new, recreated or released),
    // which makes paintPending repaint the whole client.
    bool bufferValid = false;
    // Device-pixel area the panel must redraw into the buffer, while exposed is the area the
    // server lost, which needs only a copy from the buffer.
    Rect dirty;
    Rect exposed;

    Cursor arrowCursor = 0;
    Cursor diagonalCursor = 0;
    bool diagonalShown = false;
    XIM inputMethod = nullptr;
    XIC inputContext = nullptr;

    Atom xembed = 0;
    Atom xembedInfo = 0;
    Atom workAreaAtom = 0;
    Atom currentDesktopAtom = 0;
    Atom resourceManagerAtom = 0;

    Rect client() const { return {0, 0, clientWidth, clientHeight}; }

    // Written as two format-32 longs, version then flags; open() writes 0 and the EmbeddedNotify
    // handler writes the mapped flag.
    void setXembedInfo(long flags) {
        const long info[2] = {kXembedVersion, flags};
        XChangeProperty(display, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
    }

    // A no-op until an embedder has announced itself in EmbeddedNotify.
    void sendXembed(long message, long detail) {
        if (embedder == 0) return;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = embedder;
        ev.xclient.message_type = xembed;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = message;
        ev.xclient.data.l[2] = detail;
        XSendEvent(display, embedder, False, NoEventMask, &ev);
    }

    // The canvas keeps the cairo_t pointer, so it is destroyed before the context it draws on.
    void releaseCanvas() {
        bufferCanvas.reset();
        if (bufferContext != nullptr) cairo_destroy(bufferContext);
        bufferContext = nullptr;
    }

    // After this ensureSurfaces rebuilds everything, and bufferValid being false forces a full
    // repaint into the new buffer.
    void releaseSurfaces() {
        releaseCanvas();
        if (backBuffer != nullptr) cairo_surface_destroy(backBuffer);
        if (windowSurface != nullptr) cairo_surface_destroy(windowSurface);
        if (copyGc != nullptr) XFreeGC(display, copyGc);
        copyGc = nullptr;
        backBuffer = nullptr;
        windowSurface = nullptr;
        bufferValid = false;
    }

    // Serves both our own close() and a window destroyed by the server; it never destroys the
    // window itself, which is left to close().
    void forgetWindow() {
        releaseSurfaces();
        if (inputContext != nullptr) XDestroyIC(inputContext);
        inputContext = nullptr;
        windowAlive = false;
        window = 0;
        embedder = 0;
    }

    // The window surface and copy GC are created once per window, after which the surface is only
    // resized. The back buffer is recreated whenever its size differs from the client, say after
    // 800x600 becomes 1024x768, and the canvas bound to the old buffer goes with it. Returns false
    // for a zero size or unreadable window attributes.
    bool ensureSurfaces() {
        if (clientWidth <= 0 || clientHeight <= 0) return false;
        if (windowSurface == nullptr) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(display, window, &attrs) == 0) return false;
            windowVisual = attrs.visual;
            windowDepth = attrs.depth;
            if (directCopyPossible()) {
                XGCValues values{};
                values.graphics_exposures = False;
                copyGc = XCreateGC(display, window, GCGraphicsExposures, &values);
            }
            windowSurface =
                cairo_xlib_surface_create(display, window, attrs.visual, clientWidth, clientHeight);
            // Taken from the first window surface only and kept across window recreation, since
            // forgetWindow leaves it alone, until close().
            if (cairoDevice == nullptr)
                cairoDevice = cairo_device_reference(cairo_surface_get_device(windowSurface));
        } else {
            cairo_xlib_surface_set_size(windowSurface, clientWidth, clientHeight);
        }
        if (backBuffer != nullptr && (cairo_image_surface_get_width(backBuffer) != clientWidth ||
                                      cairo_image_surface_get_height(backBuffer) != clientHeight)) {
            releaseCanvas();
            cairo_surface_destroy(backBuffer);
            backBuffer = nullptr;
        }
        if (backBuffer == nullptr) {
            backBuffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, clientWidth, clientHeight);
            bufferValid = false;
        }
        return true;
    }

    // When false no copyGc exists, so copyToWindow always goes through cairo.
    bool directCopyPossible() const { return takesRgb24(display, windowVisual, windowDepth); }

    // The flush makes pending cairo drawing land in the buffer's pixels before they are read. If
    // there is no GC or putRgb24 reports failure, the SOURCE operator makes the cairo fill replace
    // the window's pixels in the area rather than blend onto them.
    void copyToWindow(const Rect& area) {
        cairo_surface_flush(backBuffer);
        if (copyGc != nullptr && putRgb24(display, window, copyGc, backBuffer, windowVisual, area.left,
                                          area.top, area.width(), area.height()))
            return;
        cairo_t* cr = cairo_create(windowSurface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, backBuffer, 0, 0);
        cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(windowSurface);
    }

    // The canvas, and with it its scaled fonts, is reused while the scale is unchanged; a new
    // client or logical size builds a new one. A partial area is turned into logical units rounded
    // outward so edge pixels are covered: {101,0,199,50} at sx=2 becomes left floor(50.5)=50 and
    // right ceil(99.5)=100.
    void paintBuffer(const Rect& area) {
        const double sx = clientWidth / static_cast<double>(logicalWidth);
        const double sy = clientHeight / static_cast<double>(logicalHeight);
        if (bufferCanvas && (sx != canvasScaleX || sy != canvasScaleY)) releaseCanvas();
        if (!bufferCanvas) {
            bufferContext = cairo_create(backBuffer);
            bufferCanvas = std::make_unique<CairoCanvas>(bufferContext, sx, sy);
            canvasScaleX = sx;
            canvasScaleY = sy;
        }
        // Save and restore confine the clip to this paint, so the next frame starts unclipped on
        // the whole buffer.
        cairo_save(bufferContext);
        cairo_rectangle(bufferContext, area.left, area.top, area.width(), area.height());
        cairo_clip(bufferContext);
        if (area == client()) {
            events.paint(*bufferCanvas);
        } else {
            const Rect logical{
                static_cast<int>(std::floor(area.left / sx)), static_cast<int>(std::floor(area.top / sy)),
                static_cast<int>(std::ceil(area.right / sx)), static_cast<int>(std::ceil(area.bottom / sy))};
            ClipCanvas clipped(*bufferCanvas, logical);
            events.paint(clipped);
        }
        cairo_restore(bufferContext);
    }

    // Builds a fresh canvas per call; its scope ends before cairo_destroy because the canvas
    // refers to cr.
    void paintInto(cairo_surface_t* surface, const Rect& area) {
        cairo_t* cr = cairo_create(surface);
        cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
        cairo_clip(cr);
        {
            CairoCanvas canvas(cr, clientWidth / static_cast<double>(logicalWidth),
                               clientHeight / static_cast<double>(logicalHeight));
            events.paint(canvas);
        }
        cairo_destroy(cr);
    }

    // Repaints only the dirty part (the whole client when the buffer is not valid), then copies
    // the union of that and the exposed area. Dirty {0,0,10,10} and exposed {50,50,60,60} repaint
    // 100 pixels but copy the bounding box {0,0,60,60}. Both rectangles are cleared afterwards,
    // even when nothing was drawn.
    void paintPending() {
        if (!windowAlive || (dirty.empty() && exposed.empty())) return;
        if (!ensureSurfaces()) return;
        const bool bufferUsable = cairo_surface_status(backBuffer) == CAIRO_STATUS_SUCCESS;
        if (!bufferUsable) {
            // Without an off-screen image the panel still appears, drawn straight to the window.
            paintInto(windowSurface, client());
            cairo_surface_flush(windowSurface);
        } else {
            if (!bufferValid) dirty = client();
            const Rect area = intersect(dirty, client());
            if (!area.empty()) paintBuffer(area);
            bufferValid = true;
            const Rect copy = intersect(unite(area, exposed), client());
            if (!copy.empty()) copyToWindow(copy);
        }
        dirty = {};
        exposed = {};
    }

    // When the input context yields no keysym, the unshifted keysym of the event is used instead,
    // so Shift+z still gives XK_z. An overflowing lookup drops the text. keyDown is called for
    // every press, while characterInput follows only with text and only if the window is still
    // alive after keyDown.
    void keyPress(XKeyEvent& key) {
        char text[64] = {};
        KeySym sym = NoSymbol;
        int length = 0;
        if (inputContext != nullptr) {
            Status status = 0;
            length = Xutf8LookupString(inputContext, &key, text, sizeof(text) - 1, &sym, &status);
            if (status == XBufferOverflow) length = 0;
            if (status != XLookupKeySym && status != XLookupBoth) sym = XLookupKeysym(&key, 0);
        } else {
            length = XLookupString(&key, text, sizeof(text) - 1, &sym, nullptr);
        }
        const bool ctrl = (key.state & ControlMask) != 0;
        const bool shift = (key.state & ShiftMask) != 0;
        events.keyDown(keyFor(sym), ctrl, shift);
        if (length > 0 && windowAlive)
            events.characterInput(std::string_view(text, static_cast<size_t>(length)));
    }

    // Only root changes to the work area or to the resource database, which carries the Xft.dpi
    // read by dpi(), are reported; any other root property is ignored.
    void propertyChanged(const XPropertyEvent& ev) {
        if (ev.window == DefaultRootWindow(display) &&
            (ev.atom == workAreaAtom || ev.atom == resourceManagerAtom))
            events.displayChanged();
    }

    void handle(XEvent& ev) {
        switch (ev.type) {
        // Exposures only accumulate here; the copy happens in paintPending once the queue is
        // drained, so a burst of them costs one copy.
        case Expose:
            if (ev.xexpose.window == window)
                exposed = unite(exposed, Rect{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                                              ev.xexpose.y + ev.xexpose.height});
            break;
        // A move without a size change is ignored; a new size marks the whole client dirty.
        case ConfigureNotify:
            if (ev.xconfigure.window == window &&
                (ev.xconfigure.width != clientWidth || ev.xconfigure.height != clientHeight)) {
                clientWidth = ev.xconfigure.width;
                clientHeight = ev.xconfigure.height;
                dirty = client();
            }
            break;
        // Covers the window being destroyed from outside, for example with its parent; afterwards
        // isOpen() is false.
        case DestroyNotify:
            if (ev.xdestroywindow.window == window) forgetWindow();
            break;
        // Button 1 takes the focus before the press is delivered; buttons 4 and 5 are the wheel,
        // reported as +1 and -1.
        case ButtonPress:
            if (ev.xbutton.button == Button1) {
                focus();
                events.buttonDown(ev.xbutton.x, ev.xbutton.y);
            } else if (ev.xbutton.button == Button4) {
                events.wheel(1.0);
            } else if (ev.xbutton.button == Button5) {
                events.wheel(-1.0);
            }
            break;
        case ButtonRelease:
            if (ev.xbutton.button == Button1) events.buttonUp(ev.xbutton.x, ev.xbutton.y);
            break;
        case MotionNotify: {
            // Only the latest position matters; a slow paint must not queue up stale moves.
            while (XCheckTypedWindowEvent(display, window, MotionNotify, &ev)) {
            }
            // The cursor follows the corner test before the move is reported.
            setCursor(events.resizeCornerAt(ev.xmotion.x, ev.xmotion.y));
            events.pointerMove(ev.xmotion.x, ev.xmotion.y);
            break;
        }
        case KeyPress:
            keyPress(ev.xkey);
            break;
        case FocusIn:
            if (inputContext != nullptr) XSetICFocus(inputContext);
            break;
        case FocusOut:
            if (inputContext != nullptr) XUnsetICFocus(inputContext);
            break;
        case PropertyNotify:
            propertyChanged(ev.xproperty);
            break;
        case ClientMessage:
            if (ev.xclient.message_type == xembed) {
                const long message = ev.xclient.data.l[1];
                if (message == kXembedEmbeddedNotify) {
                    // An XEmbed embedder maps its client only once the client says so.
                    embedder = static_cast<Window>(ev.xclient.data.l[3]);
                    setXembedInfo(kXembedMapped);
                } else if (message == kXembedFocusIn && inputContext != nullptr) {
                    XSetICFocus(inputContext);
                } else if (message == kXembedFocusOut && inputContext != nullptr) {
                    XUnsetICFocus(inputContext);
                }
            }
            break;
        default:
            break;
        }
    }

    // Skips the server request when the shape already matches.
    void setCursor(bool diagonal) {
        if (!windowAlive || diagonal == diagonalShown) return;
        diagonalShown = diagonal;
        XDefineCursor(display, window, diagonal ? diagonalCursor : arrowCursor);
    }

    void focus() {
        if (!windowAlive) return;
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        sendXembed(kXembedRequestFocus, 0);
        // The press that asks for the focus may open a pop-up menu, which grabs the keyboard on a
        // connection of its own. Our request must reach the server first: arriving after that
        // grab, it would take the focus from the menu, and the menu closes when it loses focus.
        XSync(display, False);
    }

    // The length is counted in 32-bit units, so up to 4 MiB of text is read; a missing property or
    // one that is not an 8-bit STRING gives an empty result.
    std::string rootProperty(Atom atom) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1 << 20, False, XA_STRING, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (type == XA_STRING && format == 8) value.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return value;
    }
};

ChildWindow::ChildWindow(WindowEvents& events) : impl(std::make_unique<Impl>(events)) {}

// Closing here means destroying a ChildWindow always tears down its window and connection.
ChildWindow::~ChildWindow() {
    close();
}

// Starts from scratch on a connection of its own. Any X error from creating the window or writing
// _XEMBED_INFO makes it close that connection and return false. The size is clamped to at least 1
// (0x0 becomes 1x1) because X rejects zero sizes. Nothing is painted here: the whole client is
// only marked dirty for the next pump().
bool ChildWindow::open(uintptr_t parent, int width, int height) {
    close();
    Impl& w = *impl;
    w.display = openDisplay();
    if (w.display == nullptr) return false;
    XErrorTrap trap(w.display);
    Display* d = w.display;
    w.xembed = XInternAtom(d, "_XEMBED", False);
    w.xembedInfo = XInternAtom(d, "_XEMBED_INFO", False);
    w.workAreaAtom = XInternAtom(d, "_NET_WORKAREA", False);
    w.currentDesktopAtom = XInternAtom(d, "_NET_CURRENT_DESKTOP", False);
    w.resourceManagerAtom = XInternAtom(d, "RESOURCE_MANAGER", False);

    XSetWindowAttributes attrs{};
    // No background: the panel covers every pixel, and clearing first would flicker.
    attrs.background_pixmap = None;
    // With north-west bit gravity the server keeps existing pixels at the top left on a resize, so
    // only the new strip is stale until the repaint.
    attrs.bit_gravity = NorthWestGravity;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
    w.clientWidth = std::max(1, width);
    w.clientHeight = std::max(1, height);
    w.window = XCreateWindow(d, static_cast<Window>(parent), 0, 0, static_cast<unsigned>(w.clientWidth),
                             static_cast<unsigned>(w.clientHeight), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask, &attrs);
    // XEmbed hosts read the property as soon as they see the window created, so it goes out in
    // the same batch as the creation.
    if (w.window != 0) {
        w.windowAlive = true;
        w.setXembedInfo(0);
    }
    if (trap.syncFailed() || w.window == 0) {
        w.window = 0;
        w.windowAlive = false;
        XCloseDisplay(d);
        w.display = nullptr;
        return false;
    }
    XStoreName(d, w.window, "Tovik Dicewright");
    // Watching the root's properties is what lets propertyChanged report work area and DPI
    // changes.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);

    w.arrowCursor = XCreateFontCursor(d, XC_left_ptr);
    w.diagonalCursor = XCreateFontCursor(d, XC_bottom_right_corner);
    XDefineCursor(d, w.window, w.arrowCursor);
    w.diagonalShown = false;

    // Without an input method inputContext stays null and keyPress falls back to XLookupString.
    w.inputMethod = XOpenIM(d, nullptr, nullptr, nullptr);
    if (w.inputMethod != nullptr)
        w.inputContext = XCreateIC(w.inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                   XNClientWindow, w.window, XNFocusWindow, w.window, nullptr);

    XMapWindow(d, w.window);
    w.dirty = w.client();
    XFlush(d);
    return true;
}

// The first trap covers destroying the window (skipped when the server already destroyed it), the
// input method and cursors, and its XSync collects their errors before the trap ends. Only then is
// the cairo device finished and the connection closed, under a second trap.
void ChildWindow::close() {
    Impl& w = *impl;
    if (w.display == nullptr) return;
    {
        XErrorTrap trap(w.display);
        const Window window = w.window;
        const bool alive = w.windowAlive;
        w.forgetWindow();
        if (alive) XDestroyWindow(w.display, window);
        if (w.inputMethod != nullptr) XCloseIM(w.inputMethod);
        w.inputMethod = nullptr;
        if (w.arrowCursor != 0) XFreeCursor(w.display, w.arrowCursor);
        if (w.diagonalCursor != 0) XFreeCursor(w.display, w.diagonalCursor);
        w.arrowCursor = w.diagonalCursor = 0;
        XSync(w.display, False);
    }
    XErrorTrap trap(w.display);
    finishCairoDevice(w.cairoDevice);
    XCloseDisplay(w.display);
    w.display = nullptr;
}

bool ChildWindow::isOpen() const {
    return impl->display != nullptr && impl->windowAlive;
}

bool ChildWindow::connectionOpen() const {
    return impl->display != nullptr;
}

// Lets a caller wait on the connection before calling pump(); -1 when no connection is open.
int ChildWindow::connectionFd() const {
    return impl->display != nullptr ? ConnectionNumber(impl->display) : -1;
}

uintptr_t ChildWindow::windowId() const {
    return impl->windowAlive ? static_cast<uintptr_t>(impl->window) : 0;
}

// Drains only events already queued, never blocking. XFilterEvent gives the input method first
// claim on each event, for composed input. display is checked on every pass in case a callback
// closed the connection.
void ChildWindow::pump() {
    Impl& w = *impl;
    if (w.display == nullptr) return;
    XErrorTrap trap(w.display);
    while (w.display != nullptr && XPending(w.display) > 0) {
        XEvent ev;
        XNextEvent(w.display, &ev);
        if (XFilterEvent(&ev, None)) continue;
        w.handle(ev);
    }
    if (w.display == nullptr) return;
    w.paintPending();
    XFlush(w.display);
}

// The client size is set at once rather than on ConfigureNotify, so the next paint already uses
// it, and the later ConfigureNotify with the same size changes nothing.
void ChildWindow::resize(int width, int height) {
    Impl& w = *impl;
    if (!isOpen() || width <= 0 || height <= 0) return;
    XErrorTrap trap(w.display);
    XResizeWindow(w.display, w.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    w.clientWidth = width;
    w.clientHeight = height;
    w.dirty = w.client();
    XFlush(w.display);
}

// Only a real change repaints; the new scale also makes paintBuffer build a new canvas.
void ChildWindow::setLogicalSize(int width, int height) {
    if (width == impl->logicalWidth && height == impl->logicalHeight) return;
    impl->logicalWidth = width;
    impl->logicalHeight = height;
    invalidate();
}

void ChildWindow::invalidate() {
    impl->dirty = impl->client();
}

// Accumulates with earlier requests, clipped to the client, so a rectangle partly outside the
// window adds only its visible part.
void ChildWindow::invalidate(const Rect& device) {
    impl->dirty = unite(impl->dirty, intersect(device, impl->client()));
}

void ChildWindow::takeFocus() {
    if (!isOpen()) return;
    XErrorTrap trap(impl->display);
    impl->focus();
    XFlush(impl->display);
}

void ChildWindow::setResizeCursor(bool diagonal) {
    if (!isOpen()) return;
    XErrorTrap trap(impl->display);
    impl->setCursor(diagonal);
}

// _NET_CURRENT_DESKTOP gives the desktop index, 0 when missing, and _NET_WORKAREA holds x, y,
// width, height for each desktop. An index past the list falls back to the first entry: desktop 2
// with count 8 gives 2*4+3=11, not below 8, so first=0. Only width and height are returned, and
// the screen size stands in when no entry has both positive.
std::optional<WorkArea> ChildWindow::workArea() const {
    Impl& w = *impl;
    if (w.display == nullptr) return std::nullopt;
    XErrorTrap trap(w.display);
    Display* d = w.display;
    const Window root = DefaultRootWindow(d);
    long desktop = 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, root, w.currentDesktopAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) desktop = reinterpret_cast<long*>(data)[0];
        XFree(data);
    }
    data = nullptr;
    std::optional<WorkArea> area;
    if (XGetWindowProperty(d, root, w.workAreaAtom, 0, 4096, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        const long* values = reinterpret_cast<long*>(data);
        if (format == 32 && count >= 4) {
            const unsigned long first =
                (static_cast<unsigned long>(desktop) * 4 + 3 < count) ? desktop * 4 : 0;
            if (values[first + 2] > 0 && values[first + 3] > 0)
                area = WorkArea{static_cast<int>(values[first + 2]), static_cast<int>(values[first + 3])};
        }
        XFree(data);
    }
    if (!area) {
        const int screen = DefaultScreen(d);
        area = WorkArea{DisplayWidth(d, screen), DisplayHeight(d, screen)};
    }
    return area;
}

// Returns no value when there is no resource string, no Xft.dpi entry, or a value outside 0 to
// 10000; "96" gives 96.0, while "abc" gives nothing because strtod consumes no characters.
std::optional<double> ChildWindow::dpi() const {
    Impl& w = *impl;
    if (w.display == nullptr) return std::nullopt;
    XErrorTrap trap(w.display);
    // Read the property itself: the copy Xlib took when the connection opened goes stale.
    const std::string resources = w.rootProperty(w.resourceManagerAtom);
    if (resources.empty()) return std::nullopt;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources.c_str());
    if (db == nullptr) return std::nullopt;
    std::optional<double> result;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        char* end = nullptr;
        const double dpi = std::strtod(value.addr, &end);
        if (end != value.addr && dpi > 0 && dpi < 10000) result = dpi;
    }
    XrmDestroyDatabase(db);
    return result;
}

} // namespace tovik::editor
