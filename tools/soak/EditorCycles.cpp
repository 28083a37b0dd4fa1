/*
 * Drives one plug-in editor at a time on an X display the way a Linux host does, and reports the
 * first thing that went wrong as a string, empty when nothing did. open connects to the display
 * and checks for XTest. step opens a view for the given controller when none is open; otherwise
 * act performs one random click, drag, wheel turn, key press, resize, scale change, focus change
 * or teardown. close removes the view and checks for leftover child windows, top-level windows,
 * run-loop handlers, timers and file descriptors. All of these share one State holding the
 * display, the run loop, the parent window, the open view and any drag still held.
 */
#include "EditorCycles.h"

#include "hostlib/EditorHost.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace Steinberg;
using namespace std::chrono_literals;

namespace tovik::soak {
namespace {

// Virtual key codes and modifiers of IPlugView::onKeyDown.
constexpr int16 kKeyBack = 1, kKeyReturn = 4, kKeyEscape = 6, kKeyUp = 12, kKeyDown = 14;
constexpr int16 kShift = 1 << 0, kControl = 1 << 3;

// Counts the entries in /proc/self/fd. That count includes the descriptor the iterator itself
// holds, which is the same on every call, so comparisons against the baseline cancel it out. On an
// error the count stops where it is, and it is 0 if the directory cannot be opened.
size_t openDescriptors() {
    std::error_code error;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

} // namespace

struct EditorCycles::State {
    Display* display = nullptr;
    IPtr<host::RunLoop> loop;
    IPtr<host::PlugFrame> frame;
    IPtr<IPlugView> view;
    // The controller that made the current view; step compares against it to close a view before
    // serving a different controller.
    Vst::IEditController* owner = nullptr;
    Window parent = 0;
    // Set when act destroys the parent. openView then makes a new parent, and the destructor skips
    // destroying the old one.
    bool parentGone = false;
    int screenWidth = 0, screenHeight = 0;
    // Windows on the screen before the view was attached; pop-up menus must not outlive it.
    size_t rootWindowsBefore = 0;
    // Descriptors open once a first editor has come and gone (fonts a module keeps loaded).
    size_t descriptorBaseline = 0;
    // Button 1 left pressed by a drag; the next act or close releases it.
    bool buttonHeld = false;

    std::vector<Window> children(Window w) const {
        // XSync first, so that queued requests, including fake input, have reached the server
        // before its window tree is read. On failure (for example, a destroyed window, whose error
        // the handler swallows) the result is empty.
        XSync(display, False);
        Window root = 0, up = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> out;
        if (XQueryTree(display, w, &root, &up, &list, &count) != 0 && list != nullptr) {
            out.assign(list, list + count);
            XFree(list);
        }
        return out;
    }
    // The view's window, 0 when the parent does not hold exactly one.
    Window child() const {
        const auto list = children(parent);
        return list.size() == 1 ? list[0] : 0;
    }
    void run(std::chrono::milliseconds time) {
        // Flushes queued fake events so the plug-in can receive them while the run loop serves its
        // handlers and timers.
        XFlush(display);
        loop->runFor(time);
    }
};

std::unique_ptr<EditorCycles> EditorCycles::open(std::string& why) {
    auto state = std::make_unique<State>();
    // A busy server refuses a connection now and then.
    for (int attempt = 0; attempt < 5 && state->display == nullptr; ++attempt) {
        state->display = XOpenDisplay(nullptr);
        if (state->display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(2 << attempt));
    }
    if (state->display == nullptr) {
        why = "no X display (DISPLAY is not set or refuses connections; make runs it under xvfb-run)";
        return nullptr;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(state->display, &event, &error, &major, &minor)) {
        XCloseDisplay(state->display);
        why = "the X server has no XTest extension";
        return nullptr;
    }
    // Probes of windows the plug-in destroyed, or of a parent destroyed on purpose, must not end
    // the soak: what they find is checked instead.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The screen size bounds the area act aims at, even when the view is larger than the screen.
    state->screenWidth = DisplayWidth(state->display, DefaultScreen(state->display));
    state->screenHeight = DisplayHeight(state->display, DefaultScreen(state->display));
    state->loop = owned(new host::RunLoop());
    return std::unique_ptr<EditorCycles>(new EditorCycles(std::move(state)));
}

EditorCycles::EditorCycles(std::unique_ptr<State> state) : s(std::move(state)) {}

// close runs while the parent still exists, and any failure it reports is dropped here.
EditorCycles::~EditorCycles() {
    close();
    if (s->parent != 0 && !s->parentGone) XDestroyWindow(s->display, s->parent);
    XCloseDisplay(s->display);
}

// Opening a view does not count as an action; only the steps taken while a view is attached do.
std::string EditorCycles::step(Vst::IEditController& controller, Random& random) {
    if (s->view && s->owner != &controller)
        if (std::string bad = close(); !bad.empty()) return bad;
    if (!s->view) return openView(controller, random);
    ++actions;
    return act(random);
}

std::string EditorCycles::openView(Vst::IEditController& controller, Random& random) {
    // A parent is reused across views and is made again, at 960 by 936 and at the root's origin,
    // only when none exists yet or the old one was destroyed.
    if (s->parent == 0 || s->parentGone) {
        s->parent = XCreateSimpleWindow(s->display, DefaultRootWindow(s->display), 0, 0, 960, 936, 0, 0, 0);
        XMapWindow(s->display, s->parent);
        s->parentGone = false;
        XSync(s->display, False);
    }
    // Taken after the parent exists and before the view is created, so any window the view adds
    // later shows up as a surplus over this count.
    s->rootWindowsBefore = s->children(DefaultRootWindow(s->display)).size();
    IPtr<IPlugView> view = owned(controller.createView(Vst::ViewType::kEditor));
    if (!view) return "createView(\"editor\") gave no view";
    // Returning here drops the local IPtr, which releases the view without it ever being attached.
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return "the view does not take an X11 parent";
    s->frame = owned(new host::PlugFrame(s->loop));
    s->frame->refuse = random.chance(0.1);
    s->frame->skipOnSize = random.chance(0.1);
    Display* display = s->display;
    const Window parent = s->parent;
    // Captures the display and the window id by value, so it always resizes this parent.
    s->frame->resizeWindow = [display, parent](int w, int h) {
        XResizeWindow(display, parent, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(display, False);
    };
    // Hosts differ in whether the frame or the content scale comes first.
    IPlugViewContentScaleSupport* scale = nullptr;
    // The chance is drawn on every open, while queryInterface is called only when the chance hits;
    // the reference that queryInterface returns is released straight away.
    if (random.chance(0.3) && view->queryInterface(IPlugViewContentScaleSupport::iid,
                                                   reinterpret_cast<void**>(&scale)) == kResultOk) {
        static const double factors[] = {1.0, 1.25, 1.5, 2.0};
        scale->setContentScaleFactor(random.pick(factors));
        scale->release();
    }
    // The frame is set before getSize and attached; the parent takes the view's size only when
    // both of its sides are positive.
    view->setFrame(s->frame.get());
    ViewRect size;
    if (view->getSize(&size) == kResultOk && size.getWidth() > 0 && size.getHeight() > 0)
        XResizeWindow(s->display, s->parent, static_cast<unsigned>(size.getWidth()),
                      static_cast<unsigned>(size.getHeight()));
    if (const tresult r = view->attached(reinterpret_cast<void*>(s->parent), kPlatformTypeX11EmbedWindowID);
        r != kResultOk)
        return "attached refused an X11 parent (" + std::to_string(r) + ")";
    // Stored only once attached succeeded. The checks below may then fail with the view kept, so a
    // later close still removes it.
    s->view = view;
    s->owner = &controller;
    if (s->child() == 0) return "after attached the parent holds no single child window";
    if (s->loop->timerCount() == 0) return "the attached view registered no timer with the host's run loop";
    // Lets the view serve its run loop for 0 to 60 ms before the first input arrives.
    s->run(std::chrono::milliseconds(random.range(0, 60)));
    return "";
}

std::string EditorCycles::act(Random& random) {
    State& st = *s;
    const Window child = st.child();
    if (child == 0 && !st.parentGone) return "the attached view's window has gone from its parent";
    XWindowAttributes attrs{};
    // Used when the child's attributes cannot be read. Otherwise the child's size is clamped to
    // the screen and to at least 1, so below() never gets 0; for example, a 3000-wide child on a
    // 1920-wide screen gives 1920.
    int width = 960, height = 936;
    if (child != 0 && XGetWindowAttributes(st.display, child, &attrs) != 0) {
        width = std::max(1, std::min(attrs.width, st.screenWidth));
        height = std::max(1, std::min(attrs.height, st.screenHeight));
    }
    const auto somewhere = [&](int& x, int& y) {
        // Motion events take root coordinates, and the parent was created at the root's origin, so
        // these points fall within the child's clamped size.
        x = static_cast<int>(random.below(static_cast<uint32_t>(width)));
        y = static_cast<int>(random.below(static_cast<uint32_t>(height)));
    };
    int x = 0, y = 0;
    // When a drag was left held, releasing it is the whole step.
    if (st.buttonHeld) { // the drag the last step left held ends here
        XTestFakeButtonEvent(st.display, 1, False, CurrentTime);
        st.buttonHeld = false;
        st.run(std::chrono::milliseconds(random.range(0, 20)));
        return "";
    }
    // Twelve outcomes: clicks take three of them (a quarter), and each other case takes one, with
    // 11 as the idle step.
    switch (random.below(12)) {
    case 0:
    case 1:
    case 2: { // a click, now and then a double one
        somewhere(x, y);
        XTestFakeMotionEvent(st.display, -1, x, y, CurrentTime);
        const int clicks = random.chance(0.15) ? 2 : 1;
        for (int c = 0; c < clicks; ++c) {
            XTestFakeButtonEvent(st.display, 1, True, CurrentTime);
            XTestFakeButtonEvent(st.display, 1, False, CurrentTime);
        }
        st.run(std::chrono::milliseconds(random.range(0, 30)));
        // A click counts as having opened a menu when the root holds more windows than it did
        // before the view was attached.
        if (st.children(DefaultRootWindow(st.display)).size() > st.rootWindowsBefore) ++menusSeen;
        break;
    }
    case 3: { // a drag, sometimes left held into the next step (the view may go meanwhile)
        somewhere(x, y);
        XTestFakeMotionEvent(st.display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(st.display, 1, True, CurrentTime);
        st.buttonHeld = true;
        // Between 1 and 6 moves. One time in five the button stays down, for the next act or close
        // to release.
        for (int k = random.range(1, 6); k > 0; --k) {
            somewhere(x, y);
            XTestFakeMotionEvent(st.display, -1, x, y, CurrentTime);
            st.run(std::chrono::milliseconds(random.range(0, 10)));
        }
        if (random.chance(0.8)) {
            XTestFakeButtonEvent(st.display, 1, False, CurrentTime);
            st.buttonHeld = false;
        }
        st.run(std::chrono::milliseconds(random.range(0, 20)));
        break;
    }
    case 4: { // the wheel over some control
        somewhere(x, y);
        XTestFakeMotionEvent(st.display, -1, x, y, CurrentTime);
        // X reports the wheel as buttons 4 (up) and 5 (down).
        const unsigned button = random.chance(0.5) ? 4 : 5;
        for (int k = random.range(1, 4); k > 0; --k) {
            XTestFakeButtonEvent(st.display, button, True, CurrentTime);
            XTestFakeButtonEvent(st.display, button, False, CurrentTime);
        }
        st.run(std::chrono::milliseconds(random.range(0, 20)));
        break;
    }
    case 5: { // keys typed into the editor's own window: undo, redo, naming, menus
        static const KeySym keys[] = {XK_z,    XK_y, XK_Escape, XK_Return,   XK_Up,
                                      XK_Down, XK_a, XK_equal,  XK_BackSpace};
        const KeySym key = random.pick(keys);
        const bool ctrl = random.chance(0.4), shift = random.chance(0.2);
        // Keycode 0 means the keysym has no key on this server, so that key is skipped. The
        // modifiers are released in the reverse of the order in which they were pressed.
        const KeyCode code = XKeysymToKeycode(st.display, key);
        const KeyCode control = XKeysymToKeycode(st.display, XK_Control_L);
        const KeyCode shiftCode = XKeysymToKeycode(st.display, XK_Shift_L);
        if (code != 0) {
            if (ctrl && control != 0) XTestFakeKeyEvent(st.display, control, True, CurrentTime);
            if (shift && shiftCode != 0) XTestFakeKeyEvent(st.display, shiftCode, True, CurrentTime);
            XTestFakeKeyEvent(st.display, code, True, CurrentTime);
            XTestFakeKeyEvent(st.display, code, False, CurrentTime);
            if (shift && shiftCode != 0) XTestFakeKeyEvent(st.display, shiftCode, False, CurrentTime);
            if (ctrl && control != 0) XTestFakeKeyEvent(st.display, control, False, CurrentTime);
        }
        st.run(std::chrono::milliseconds(random.range(0, 20)));
        break;
    }
    case 6: { // keys the host forwards instead
        // Three zero codes out of eight send a character instead of a virtual key, 3 times in 8.
        static const int16 codes[] = {0, 0, 0, kKeyBack, kKeyReturn, kKeyEscape, kKeyUp, kKeyDown};
        static const char16 characters[] = {u'z', u'y', u'q', u'7', u' ', u'=', 0x00E9, 0x2603};
        const int16 code = random.pick(codes);
        const char16 character = code == 0 ? random.pick(characters) : 0;
        int16 modifiers = 0;
        if (random.chance(0.3)) modifiers |= kControl;
        if (random.chance(0.2)) modifiers |= kShift;
        st.view->onKeyDown(character, code, modifiers);
        st.view->onKeyUp(character, code, modifiers);
        break;
    }
    case 7: { // the host's scale, or a size it proposes (sometimes one no layout has)
        if (random.chance(0.5)) {
            IPlugViewContentScaleSupport* scale = nullptr;
            if (st.view->queryInterface(IPlugViewContentScaleSupport::iid,
                                        reinterpret_cast<void**>(&scale)) == kResultOk) {
                // A wider range of factors than at open, including 0.5 and 3.0.
                static const double factors[] = {0.5, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0};
                scale->setContentScaleFactor(random.pick(factors));
                scale->release();
            }
        } else {
            // Width 200 to 2400 and height 200 to 2000. One time in five the size goes to onSize
            // without passing checkSizeConstraint first; the parent is resized only while both
            // sides are positive.
            ViewRect rect(0, 0, random.range(200, 2400), random.range(200, 2000));
            if (random.chance(0.8)) st.view->checkSizeConstraint(&rect);
            if (rect.getWidth() > 0 && rect.getHeight() > 0) {
                XResizeWindow(st.display, st.parent, static_cast<unsigned>(rect.getWidth()),
                              static_cast<unsigned>(rect.getHeight()));
                XSync(st.display, False);
            }
            st.view->onSize(&rect);
        }
        st.run(std::chrono::milliseconds(random.range(0, 30)));
        break;
    }
    case 8: // the host hands focus, or wheel steps of its own
        if (random.chance(0.5))
            st.view->onFocus(random.chance(0.7));
        else
            st.view->onWheel(static_cast<float>(random.range(-3, 3)));
        break;
    case 9: // the parent goes before the view is removed (a host closing its window first)
        // Taken 20% of the time; otherwise this case idles for 20 to 120 ms. With parentGone set,
        // close skips the child check and expects one fewer root window.
        if (random.chance(0.2) && !st.parentGone) {
            XDestroyWindow(st.display, st.parent);
            XSync(st.display, False);
            st.parentGone = true;
            st.run(std::chrono::milliseconds(random.range(0, 30)));
            return close();
        }
        st.run(std::chrono::milliseconds(random.range(20, 120)));
        break;
    case 10: // closed by the host
        return close();
    default: // idle: the timer repaints the scene
        st.run(std::chrono::milliseconds(random.range(20, 120)));
        break;
    }
    return "";
}

// Without a view, close returns empty and does not count a cycle. With a view, it runs the checks
// in order, keeps only the first failure, and releases the view and frame regardless of the
// result.
std::string EditorCycles::close() {
    State& st = *s;
    if (!st.view) return "";
    if (st.buttonHeld) {
        XTestFakeButtonEvent(st.display, 1, False, CurrentTime);
        st.buttonHeld = false;
    }
    XFlush(st.display);
    std::string bad;
    // removed runs before any check, so the checks see what the view left behind.
    if (st.view->removed() != kResultOk) bad = "removed refused";
    if (bad.empty() && !st.parentGone && !st.children(st.parent).empty())
        bad = "removed left a window in the host's parent";
    if (bad.empty() && (st.loop->handlerCount() != 0 || st.loop->timerCount() != 0))
        bad = "removed left " + std::to_string(st.loop->handlerCount()) + " handlers and " +
              std::to_string(st.loop->timerCount()) + " timers in the run loop";
    if (bad.empty() && st.loop->changesWhileDispatching != 0)
        bad = "a handler or timer was registered or unregistered inside a run-loop callback (hosts on the "
              "VST 3 SDK's run loop crash then)";
    // The frame is unset only after removed, then the view and frame references are dropped.
    st.view->setFrame(nullptr);
    st.view = nullptr;
    st.frame = nullptr;
    st.owner = nullptr;
    const size_t rootWindows = st.children(DefaultRootWindow(st.display)).size();
    // rootWindowsBefore includes the parent, so a destroyed parent lowers the expectation: for
    // example, 12 windows before gives 11 expected.
    const size_t expected = st.rootWindowsBefore - (st.parentGone ? 1 : 0);
    if (bad.empty() && rootWindows > expected)
        bad = std::to_string(rootWindows - expected) + " windows outlived the editor (a pop-up menu?)";
    // Fonts and the like load once per module with the first editor; after that every view
    // must give back what it opened.
    const size_t descriptors = openDescriptors();
    // The first close only records the baseline. Later closes fail on any surplus; for example, a
    // baseline of 20 and 22 open now gives "2 file descriptors".
    if (cycles == 0)
        st.descriptorBaseline = descriptors;
    else if (bad.empty() && descriptors > st.descriptorBaseline)
        bad = std::to_string(descriptors - st.descriptorBaseline) +
              " file descriptors (X connections?) outlived the editor";
    // Counted whether or not a check failed.
    ++cycles;
    return bad;
}

} // namespace tovik::soak
