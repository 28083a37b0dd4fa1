/*
 * Shows a popup menu and its one submenu level as two override-redirect windows on the root, over
 * an X connection of its own. open places the menu on the screen, builds a MenuTracker for it and
 * grabs the pointer and keyboard; if the opening button is still held, it leaves the grab for pump
 * to finish. pump drains events into the tracker, keeps the submenu window in step with it and
 * repaints both levels. When the tracker finishes, pump records the result and takes the windows
 * down. After connect, the connection stays open between menus until disconnect.
 */
#include "editor/platform/MenuWindow.h"

#include "editor/platform/XConnect.h"

#include "editor/platform/CairoCanvas.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cairo-xlib.h>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace tovik::editor {

namespace {

// Xlib reports errors through one process-wide handler; a window id that has just gone away
// must not end the host's process, so requests that name the owner's window run under this.
int trappedErrors = 0;
// Only counts the error; returning lets Xlib carry on rather than end the process.
int trapError(Display*, XErrorEvent*) {
    ++trappedErrors;
    return 0;
}

class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : display(display) {
        // The count is reset, so failed reports only errors raised since this trap was installed.
        trappedErrors = 0;
        previous = XSetErrorHandler(trapError);
    }
    ~ErrorTrap() {
        // The sync makes errors from requests made under the trap arrive before the old handler is
        // back.
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    bool failed() {
        // Errors come back asynchronously; the sync waits until every earlier request has been
        // answered, so the count is complete.
        XSync(display, False);
        return trappedErrors != 0;
    }

  private:
    Display* display;
    int (*previous)(Display*, XErrorEvent*) = nullptr;
};

std::optional<MenuKey> menuKey(KeySym sym) {
    switch (sym) {
    case XK_Escape:
        return MenuKey::Escape;
    case XK_Return:
    case XK_KP_Enter:
    // Space also chooses, like Return.
    case XK_space:
        return MenuKey::Enter;
    case XK_Up:
    case XK_KP_Up:
        return MenuKey::Up;
    case XK_Down:
    case XK_KP_Down:
        return MenuKey::Down;
    case XK_Left:
    case XK_KP_Left:
        return MenuKey::Left;
    case XK_Right:
    case XK_KP_Right:
        return MenuKey::Right;
    default:
        return std::nullopt;
    }
}

int device(int logical, double scale) {
    // Rounds to the nearest pixel: 150 logical at scale 1.25 is 187.5, which rounds to 188.
    return static_cast<int>(std::lround(logical * scale));
}

} // namespace

struct MenuWindow::Impl {
    Display* display = nullptr;
    Window root = 0;
    Window owner = 0;
    // Index 0 is the top-level menu, index 1 the submenu, matching tracker levels.
    Window windows[2] = {0, 0};
    bool subShown = false;
    // Where the submenu was last placed, so an unchanged submenu is not moved and raised again.
    Rect subShownRect{};
    std::optional<MenuTracker> tracker;
    double scale = 1.0;
    // Root coordinates of the top-level menu's origin. Tracker rects are logical and relative to
    // this point.
    int rootX = 0;
    int rootY = 0;
    bool keyboardGrabbed = false;
    cairo_device_t* cairoDevice = nullptr;
    // Set while the grab waits for the opening button to go up; pump retries the grab until then.
    bool waitingForGrab = false;
    bool grabRefused = false;
    bool done = false;
    int result = 0;
    // Set by connect, so closeWindows keeps the display open for the next menu.
    bool keepConnection = false;

    Window createPopup(int x, int y, int w, int h) {
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        // With override_redirect the window manager neither places nor decorates the popup.
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.background_pixel = BlackPixel(display, screen);
        attributes.border_pixel = 0;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                KeyPressMask | FocusChangeMask | StructureNotifyMask;
        const Window window = XCreateWindow(
            display, root, x, y, static_cast<unsigned>(std::max(1, w)), static_cast<unsigned>(std::max(1, h)),
            0, CopyFromParent, InputOutput, CopyFromParent,
            CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
        // Compositors and screenshot tools know it as a menu.
        const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        const Atom popup = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&popup), 1);
        XStoreName(display, window, "Tovik Dicewright menu");
        return window;
    }

    void paint(int level) {
        const Window window = windows[level];
        if (window == 0 || !tracker || level >= tracker->levels()) return;
        const Rect area = tracker->levelRect(level);
        // Level rects are logical and get scaled to pixels here.
        const int w = device(area.width(), scale);
        const int h = device(area.height(), scale);
        // Painted off screen and sent in one piece, as the panel is: no flicker, and nothing of
        // cairo's per-connection state (its server-side glyphs and pictures) to tear down when
        // the menu's connection closes.
        cairo_surface_t* image =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, w), std::max(1, h));
        cairo_t* cr = cairo_create(image);
        {
            CairoCanvas canvas(cr, scale, scale);
            // The offset moves the level's top-left corner to the image origin, so level 1 paints
            // at (0, 0) of its own window.
            paintMenuLevel(canvas, *tracker, level, {-area.left, -area.top});
        }
        cairo_destroy(cr);
        cairo_surface_flush(image);
        if (!putImage(window, image)) {
            // Servers whose default visual is not 24-bit true colour: cairo converts.
            const int screen = DefaultScreen(display);
            cairo_surface_t* surface =
                cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), w, h);
            // Referenced once so closeConnection can finish the device before the display closes.
            if (cairoDevice == nullptr)
                cairoDevice = cairo_device_reference(cairo_surface_get_device(surface));
            cairo_t* out = cairo_create(surface);
            cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(out, image, 0, 0);
            cairo_paint(out);
            cairo_destroy(out);
            cairo_surface_flush(surface);
            cairo_surface_destroy(surface);
        }
        cairo_surface_destroy(image);
    }

    bool putImage(Window window, cairo_surface_t* image) {
        const int screen = DefaultScreen(display);
        const Visual* visual = DefaultVisual(display, screen);
        // The direct copy is tried only when takesRgb24 accepts the screen's default visual and
        // depth.
        return takesRgb24(display, visual, DefaultDepth(display, screen)) &&
               putRgb24(display, window, DefaultGC(display, screen), image, visual, 0, 0,
                        cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
    }

    // Shows, moves or hides the submenu window to match the tracker.
    void syncSubmenu() {
        const bool wanted = tracker && tracker->levels() == 2;
        if (!wanted) {
            // The window is kept and only unmapped, so it can be shown again without being
            // recreated.
            if (subShown) XUnmapWindow(display, windows[1]);
            subShown = false;
            return;
        }
        const Rect sub = tracker->levelRect(1);
        if (!subShown || !(sub == subShownRect)) {
            // The submenu's logical rect is scaled and offset from the menu's root origin.
            XMoveResizeWindow(display, windows[1], rootX + device(sub.left, scale),
                              rootY + device(sub.top, scale),
                              static_cast<unsigned>(device(sub.width(), scale)),
                              static_cast<unsigned>(device(sub.height(), scale)));
            XMapRaised(display, windows[1]);
            subShown = true;
            subShownRect = sub;
        }
    }

    Point logical(int screenX, int screenY) const {
        // Rounds down: at scale 2, a pointer 5 pixels right of rootX is logical x 2, and 1 pixel
        // left of it is -1.
        return {static_cast<int>(std::floor((screenX - rootX) / scale)),
                static_cast<int>(std::floor((screenY - rootY) / scale))};
    }

    void handle(const XEvent& event) {
        switch (event.type) {
        case Expose:
            // A count of 0 marks the last Expose in a series, so each series paints once.
            if (event.xexpose.count == 0) paint(event.xexpose.window == windows[1] ? 1 : 0);
            return;
        case MotionNotify: {
            const Point at = logical(event.xmotion.x_root, event.xmotion.y_root);
            tracker->pointerMove(at.x, at.y);
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            // The wheel neither chooses nor dismisses.
            if (event.xbutton.button > Button3) return;
            const Point at = logical(event.xbutton.x_root, event.xbutton.y_root);
            if (event.type == ButtonPress)
                tracker->buttonDown(at.x, at.y);
            else
                tracker->buttonUp(at.x, at.y);
            break;
        }
        case KeyPress: {
            XKeyEvent key = event.xkey;
            // Index 0 takes the unshifted keysym, so modifiers do not change the key.
            if (const auto mapped = menuKey(XLookupKeysym(&key, 0))) tracker->key(*mapped);
            break;
        }
        case FocusOut:
            // Focus taken while the keyboard is ours means something else took over.
            if (keyboardGrabbed && event.xfocus.window == windows[0] &&
                (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed))
                tracker->dismiss();
            break;
        case UnmapNotify:
        case DestroyNotify:
            // The editor's window (or one of ours) went away.
            if (event.xany.window == owner || event.xany.window == windows[0]) tracker->dismiss();
            break;
        default:
            // Other events change nothing, so they skip the sync and repaint below.
            return;
        }
        // Every handled event can change the tracker's state, so both levels are redrawn after it.
        syncSubmenu();
        paint(0);
        paint(1);
    }

    // A grab refused while the button was held may have been asked for just before it went up:
    // callers that then see the button up try once more before the pointer counts as another
    // client's.
    bool tryGrab() {
        const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        if (XGrabPointer(display, windows[0], False, mask, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime) != GrabSuccess)
            return false;
        // A refused keyboard grab does not fail the menu. keyboardGrabbed only records whether the
        // keys are ours.
        keyboardGrabbed = XGrabKeyboard(display, windows[0], False, GrabModeAsync, GrabModeAsync,
                                        CurrentTime) == GrabSuccess;
        return true;
    }

    // The press that opened the menu keeps the pointer with the owner's connection until the
    // button goes up; only a grab that stays after that belongs to someone else.
    bool buttonHeld() {
        Window rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
        // Any of the first three buttons counts as held.
        return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
    }

    bool showing() const { return display != nullptr && windows[0] != 0; }

    // Takes the menu off the screen; a kept connection stays open for the next one.
    void closeWindows() {
        if (display == nullptr) return;
        {
            ErrorTrap trap(display);
            XUngrabPointer(display, CurrentTime);
            if (keyboardGrabbed) XUngrabKeyboard(display, CurrentTime);
            for (Window& window : windows) {
                // Zeroing the ids makes showing() false and makes a second call harmless.
                if (window != 0) XDestroyWindow(display, window);
                window = 0;
            }
            // The owner window may be gone already.
            if (owner != 0) XSelectInput(display, owner, NoEventMask);
        }
        keyboardGrabbed = false;
        subShown = false;
        if (keepConnection) {
            // What the server sent about this menu must not reach the next one.
            XSync(display, True);
            return;
        }
        closeConnection();
    }

    void closeConnection() {
        if (display == nullptr) return;
        finishCairoDevice(cairoDevice);
        XCloseDisplay(display);
        display = nullptr;
    }
};

MenuWindow::MenuWindow() : impl(std::make_unique<Impl>()) {}

MenuWindow::~MenuWindow() {
    disconnect();
}

bool MenuWindow::open(uintptr_t owner, Point devicePoint, double scale, Menu menu) {
    // Ends any menu still showing; an unfinished one gets result 0.
    close();
    Impl& m = *impl;
    m.done = false;
    m.result = 0;
    m.grabRefused = false;
    // A non-positive scale falls back to 1.
    m.scale = scale > 0.0 ? scale : 1.0;
    if (m.display == nullptr) m.display = openDisplay();
    if (m.display == nullptr) return false;
    const int screen = DefaultScreen(m.display);
    m.root = RootWindow(m.display, screen);
    m.owner = static_cast<Window>(owner);

    int x = 0;
    int y = 0;
    bool ownerFound = false;
    {
        ErrorTrap trap(m.display);
        Window child = 0;
        ownerFound = XTranslateCoordinates(m.display, m.owner, m.root, devicePoint.x, devicePoint.y, &x, &y,
                                           &child) != 0;
        XSelectInput(m.display, m.owner, StructureNotifyMask);
        // The translate can succeed for a window that has since gone, so errors raised under the
        // trap also count as "not found".
        ownerFound = ownerFound && !trap.failed();
    }
    if (!ownerFound) {
        m.owner = 0;
        m.closeWindows();
        return false;
    }

    // Like a toolkit's menu: kept on the screen, pushed left or up when it would leave it.
    const int screenW = DisplayWidth(m.display, screen);
    const int screenH = DisplayHeight(m.display, screen);
    // A tracker built only to measure the top level before the real bounds are known.
    const Rect size = MenuTracker(menu, {}).levelRect(0);
    const int w = device(size.width(), m.scale);
    const int h = device(size.height(), m.scale);
    // Pushed left or up to stay on screen: with a screen 1920 wide, x 1800 and w 200, rootX
    // becomes 1720. It never goes below 0.
    m.rootX = std::max(0, std::min(x, screenW - w));
    m.rootY = std::max(0, std::min(y, screenH - h));
    // The screen in logical units relative to the menu origin, for placing submenus. At scale 2
    // with rootX 1720, left is -860 and right is 100.
    const Rect bounds{static_cast<int>(std::ceil(-m.rootX / m.scale)),
                      static_cast<int>(std::ceil(-m.rootY / m.scale)),
                      static_cast<int>(std::floor((screenW - m.rootX) / m.scale)),
                      static_cast<int>(std::floor((screenH - m.rootY) / m.scale))};
    m.tracker.emplace(std::move(menu), bounds);

    m.windows[0] = m.createPopup(m.rootX, m.rootY, w, h);
    // The submenu window starts 1x1 and unmapped; syncSubmenu sizes and shows it.
    m.windows[1] = m.createPopup(m.rootX + w, m.rootY, 1, 1);
    XMapRaised(m.display, m.windows[0]);
    XSync(m.display, False);

    m.waitingForGrab = false;
    m.grabRefused = false;
    if (!m.tryGrab()) {
        // With no button held, the refusal may have come just before the button went up, so one
        // retry decides.
        if (!m.buttonHeld()) {
            if (!m.tryGrab()) {
                m.closeWindows();
                return false;
            }
        } else {
            // The button still holds the pointer for the owner's connection, so pump retries the
            // grab.
            m.waitingForGrab = true;
        }
    }
    m.paint(0);
    XFlush(m.display);
    return true;
}

bool MenuWindow::isOpen() const {
    return impl->showing();
}

bool MenuWindow::connect() {
    Impl& m = *impl;
    if (m.display == nullptr) m.display = openDisplay();
    m.keepConnection = m.display != nullptr;
    return m.keepConnection;
}

void MenuWindow::disconnect() {
    close();
    impl->keepConnection = false;
    impl->closeConnection();
}

bool MenuWindow::connected() const {
    return impl->display != nullptr;
}

int MenuWindow::connectionFd() const {
    // -1 when there is no connection to watch.
    return impl->display != nullptr ? ConnectionNumber(impl->display) : -1;
}

bool MenuWindow::pump() {
    Impl& m = *impl;
    if (m.display == nullptr) return m.done;
    if (!m.showing()) {
        // Nothing of ours is on the screen: whatever arrived is stale.
        while (XPending(m.display) > 0) {
            XEvent event;
            XNextEvent(m.display, &event);
        }
        return m.done;
    }
    if (m.waitingForGrab) {
        if (m.tryGrab()) {
            m.waitingForGrab = false;
        } else if (!m.buttonHeld()) {
            if (m.tryGrab()) {
                m.waitingForGrab = false;
            } else {
                // The button is up and the grab is still refused, so the pointer belongs to
                // another client. The menu ends with result 0.
                m.grabRefused = true;
                m.done = true;
                m.result = 0;
                m.closeWindows();
                return true;
            }
        }
    }
    // showing() is rechecked because closeWindows inside the loop removes the windows.
    while (m.showing() && XPending(m.display) > 0) {
        XEvent event;
        XNextEvent(m.display, &event);
        m.handle(event);
        if (m.tracker && m.tracker->finished()) {
            m.result = m.tracker->result();
            m.done = true;
            m.closeWindows();
        }
    }
    // closeWindows may have closed the connection, leaving display null.
    if (m.display != nullptr) XFlush(m.display);
    return m.done;
}

bool MenuWindow::grabRefused() const {
    return impl->grabRefused;
}

bool MenuWindow::finished() const {
    return impl->done;
}

int MenuWindow::result() const {
    return impl->result;
}

void MenuWindow::close() {
    Impl& m = *impl;
    if (!m.showing()) return;
    // A menu closed before the tracker finished counts as result 0.
    if (!m.done) {
        m.done = true;
        m.result = 0;
    }
    m.closeWindows();
}

Point MenuWindow::screenPosition() const {
    return {impl->rootX, impl->rootY};
}

} // namespace tovik::editor
