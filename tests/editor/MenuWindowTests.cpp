// The pop-up menu window on a real X server (run under Xvfb): placement on the screen, the
// pointer grab, choosing with the pointer and the keyboard, dismissal, and refusal when another
// client holds the pointer. The pointer and keys are driven through the XTest extension.

// GoogleTest before Xlib: Xlib's None and Bool macros break its headers.
#include <gtest/gtest.h>

#include "XTestInput.h"
#include "editor/Drawing.h"
#include "editor/Menus.h"
#include "editor/platform/MenuWindow.h"
#include "editor/platform/PopupMenus.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

using namespace tovik::editor;

namespace {

constexpr Rect kEverywhere{-4000, -4000, 4000, 4000};

class MenuScreen : public testing::Test {
  protected:
    void SetUp() override {
        // Xvfb refuses a connection now and then when many come quickly; a few tries.
        for (int attempt = 0; attempt < 5 && display == nullptr; ++attempt) {
            display = XOpenDisplay(nullptr);
            if (display == nullptr) ::poll(nullptr, 0, 5 << attempt);
        }
        if (display == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        screenW = DisplayWidth(display, DefaultScreen(display));
        screenH = DisplayHeight(display, DefaultScreen(display));
    }
    void TearDown() override {
        if (display == nullptr) return;
        if (owner != 0) XDestroyWindow(display, owner);
        XCloseDisplay(display);
    }

    // A top-level window standing in for the editor, at a fixed place (no window manager).
    void makeOwner(int x, int y) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        // Presses on it give this client the pointer until the button goes up, as the editor's
        // own window has it when its click opens a menu.
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
        owner = XCreateWindow(display, DefaultRootWindow(display), x, y, 300, 200, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display, owner);
        XSync(display, False);
    }

    void moveTo(int x, int y) { test::fakePointerTo(display, x, y); }
    void click() { test::fakeClick(display); }
    void press(KeySym sym) { test::fakeKey(display, sym); }

    // Pumps the menu as a run loop would, until it has no more events for a while.
    void settle(MenuWindow& menu) {
        for (int idle = 0; idle < 3 && !menu.finished();) {
            pollfd fd{menu.connectionFd(), POLLIN, 0};
            if (::poll(&fd, 1, 50) > 0)
                idle = 0;
            else
                ++idle;
            menu.pump();
        }
    }

    // Centre of an item on the screen at scale.
    Point screenPoint(const MenuWindow& menu, const MenuTracker& model, int level, int index, double scale) {
        const Rect r = model.itemRect(level, index);
        const Point at = menu.screenPosition();
        return {at.x + static_cast<int>(((r.left + r.right) / 2) * scale),
                at.y + static_cast<int>(((r.top + r.bottom) / 2) * scale)};
    }

    Rgb pixel(int x, int y) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
    }

    Display* display = nullptr;
    Window owner = 0;
    int screenW = 0;
    int screenH = 0;
};

} // namespace

TEST_F(MenuScreen, OpensAtTheOwnersPointAndAClickChooses) {
    makeOwner(100, 100);
    MenuWindow menu;
    const double scale = 1.5;
    ASSERT_TRUE(menu.open(owner, {20, 30}, scale, buildScaleMenu(1.5)));
    EXPECT_EQ(menu.screenPosition().x, 120);
    EXPECT_EQ(menu.screenPosition().y, 130);
    settle(menu);
    // The menu is painted in the panel's header colour.
    EXPECT_EQ(pixel(122, 132), palette::HeaderFill);

    const MenuTracker model(buildScaleMenu(1.5), kEverywhere);
    const Point item = screenPoint(menu, model, 0, 3, scale); // 150%
    moveTo(item.x, item.y);
    settle(menu);
    click();
    settle(menu);
    ASSERT_TRUE(menu.finished());
    EXPECT_EQ(menu.result(), 150);
    EXPECT_FALSE(menu.isOpen());
}

TEST_F(MenuScreen, ASubmenuOpensOnHoverBesideItsItem) {
    makeOwner(50, 50);
    MenuWindow menu;
    ASSERT_TRUE(menu.open(owner, {10, 10}, 1.0, buildModulePicker()));
    MenuTracker model(buildModulePicker(), kEverywhere);
    const Point space = screenPoint(menu, model, 0, 5, 1.0);
    moveTo(space.x, space.y);
    settle(menu);
    model.pointerMove(space.x - menu.screenPosition().x, space.y - menu.screenPosition().y);
    ASSERT_EQ(model.levels(), 2);
    const Point reverb = screenPoint(menu, model, 1, 0, 1.0);
    // The submenu window is up and painted where the model puts it.
    EXPECT_EQ(pixel(menu.screenPosition().x + model.levelRect(1).left + 3,
                    menu.screenPosition().y + model.levelRect(1).bottom - 2),
              palette::HeaderFill);
    moveTo(space.x + 40, space.y); // along the parent item into the submenu
    moveTo(reverb.x, reverb.y);
    settle(menu);
    click();
    settle(menu);
    ASSERT_TRUE(menu.finished());
    EXPECT_EQ(menu.result(), 106);
}

TEST_F(MenuScreen, ClickOutsideAndEscapeDismiss) {
    makeOwner(100, 100);
    {
        MenuWindow menu;
        ASSERT_TRUE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
        moveTo(700, 700);
        click();
        settle(menu);
        ASSERT_TRUE(menu.finished());
        EXPECT_EQ(menu.result(), 0);
    }
    {
        MenuWindow menu;
        ASSERT_TRUE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
        press(XK_Down);
        press(XK_Escape);
        settle(menu);
        ASSERT_TRUE(menu.finished());
        EXPECT_EQ(menu.result(), 0);
    }
    {
        MenuWindow menu;
        ASSERT_TRUE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
        press(XK_Down);
        press(XK_Down);
        press(XK_Return);
        settle(menu);
        EXPECT_EQ(menu.result(), 100);
    }
}

TEST_F(MenuScreen, AKeptConnectionServesMenuAfterMenuOnOneDescriptor) {
    makeOwner(100, 100);
    MenuWindow menu;
    ASSERT_TRUE(menu.connect());
    const int fd = menu.connectionFd();
    EXPECT_GE(fd, 0);
    EXPECT_FALSE(menu.isOpen());
    // Dismissed with the pointer over it and keys pressed: none of that may reach the next menu.
    ASSERT_TRUE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
    moveTo(130, 130);
    press(XK_Down);
    press(XK_Escape);
    settle(menu);
    ASSERT_TRUE(menu.finished());
    EXPECT_EQ(menu.result(), 0);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(menu.connectionFd(), fd);
    menu.pump(); // nothing shown: only empties the queue
    EXPECT_EQ(menu.result(), 0);

    ASSERT_TRUE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
    EXPECT_EQ(menu.connectionFd(), fd);
    press(XK_Down);
    press(XK_Down);
    press(XK_Down);
    press(XK_Return);
    settle(menu);
    EXPECT_EQ(menu.result(), 125);
    EXPECT_EQ(menu.connectionFd(), fd);

    menu.disconnect();
    EXPECT_EQ(menu.connectionFd(), -1);
    // Without a kept connection a menu brings its own and takes it along.
    ASSERT_TRUE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
    EXPECT_GE(menu.connectionFd(), 0);
    menu.close();
    EXPECT_EQ(menu.connectionFd(), -1);
}

TEST_F(MenuScreen, TheOwnerGoingAwayEndsTheMenu) {
    makeOwner(100, 100);
    MenuWindow menu;
    ASSERT_TRUE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
    XDestroyWindow(display, owner);
    owner = 0;
    XSync(display, False);
    settle(menu);
    ASSERT_TRUE(menu.finished());
    EXPECT_EQ(menu.result(), 0);
}

TEST_F(MenuScreen, KeptOnTheScreenNearItsEdges) {
    makeOwner(screenW - 100, screenH - 60);
    MenuWindow menu;
    ASSERT_TRUE(menu.open(owner, {50, 40}, 2.0, buildScaleMenu(1.0)));
    const Rect size = MenuTracker(buildScaleMenu(1.0), kEverywhere).levelRect(0);
    EXPECT_EQ(menu.screenPosition().x, screenW - size.width() * 2);
    EXPECT_EQ(menu.screenPosition().y, screenH - size.height() * 2);
}

TEST_F(MenuScreen, RefusedWhileAnotherClientHoldsThePointer) {
    makeOwner(100, 100);
    ASSERT_EQ(XGrabPointer(display, owner, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    XSync(display, False);
    MenuWindow menu;
    EXPECT_FALSE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
    EXPECT_FALSE(menu.isOpen());
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(menu.open(owner, {0, 0}, 1.0, buildScaleMenu(1.0)));
    menu.close();
    EXPECT_TRUE(menu.finished());
    EXPECT_EQ(menu.result(), 0);
}

TEST_F(MenuScreen, AnOwnerThatIsNoWindowIsRefused) {
    MenuWindow menu;
    EXPECT_FALSE(menu.open(0x3fffff0, {0, 0}, 1.0, buildScaleMenu(1.0)));
    EXPECT_FALSE(menu.isOpen());
}

TEST_F(MenuScreen, PopupMenusHandOverTheCommandOnceTheWindowIsGone) {
    makeOwner(100, 100);
    PopupMenus menus;
    int calls = 0;
    int chosen = -1;
    ASSERT_TRUE(menus.open(owner, buildScaleMenu(1.0), {10, 10}, 1.0, {0, 0, 300, 200}, [&](int command) {
        ++calls;
        chosen = command;
        EXPECT_FALSE(menus.isOpen());
    }));
    EXPECT_FALSE(menus.drawnOverPanel());
    EXPECT_FALSE(menus.open(owner, buildScaleMenu(1.0), {10, 10}, 1.0, {0, 0, 300, 200}, [](int) {}));
    press(XK_Down);
    press(XK_Return);
    for (int i = 0; i < 50 && calls == 0; ++i) {
        ::poll(nullptr, 0, 20);
        menus.pump();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(chosen, 75);
    menus.pump();
    EXPECT_EQ(calls, 1);
}

TEST_F(MenuScreen, WithThePointerTakenTheMenuIsDrawnOverThePanel) {
    makeOwner(100, 100);
    ASSERT_EQ(XGrabPointer(display, owner, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    XSync(display, False);
    PopupMenus menus;
    int chosen = -1;
    ASSERT_TRUE(menus.open(owner, buildScaleMenu(1.0), {752, 50}, 1.0, {0, 0, 960, 936},
                           [&](int command) { chosen = command; }));
    EXPECT_TRUE(menus.drawnOverPanel());
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    const MenuTracker model(buildScaleMenu(1.0), kEverywhere);
    const Rect item = model.itemRect(0, 8); // Reset to 100%
    // Kept inside the panel: pushed left from 752.
    const int left = 960 - model.levelRect(0).width();
    EXPECT_TRUE(menus.keyDown(Key::Other));
    menus.buttonDown(left + item.left + 5, 50 + item.top + 5);
    menus.buttonUp(left + item.left + 5, 50 + item.top + 5);
    EXPECT_EQ(chosen, 1002);
    EXPECT_FALSE(menus.isOpen());
    EXPECT_FALSE(menus.buttonDown(0, 0));
}

TEST_F(MenuScreen, OpenedByAPressItTakesThePointerWhenTheButtonGoesUp) {
    makeOwner(100, 100);
    moveTo(150, 150);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    MenuWindow menu;
    ASSERT_TRUE(menu.open(owner, {10, 10}, 1.0, buildScaleMenu(1.0)));
    settle(menu);
    EXPECT_FALSE(menu.finished());
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    settle(menu);
    EXPECT_FALSE(menu.finished()); // the release of the opening press chooses nothing
    press(XK_Escape);              // reaches the menu: it holds the keyboard now
    settle(menu);
    ASSERT_TRUE(menu.finished());
    EXPECT_FALSE(menu.grabRefused());
}

TEST_F(MenuScreen, APointerKeptByAnotherClientMovesTheMenuOntoThePanel) {
    makeOwner(100, 100);
    moveTo(150, 150);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    PopupMenus menus;
    int chosen = -1;
    ASSERT_TRUE(menus.open(owner, buildScaleMenu(1.0), {10, 10}, 1.0, {0, 0, 300, 200},
                           [&](int command) { chosen = command; }));
    EXPECT_FALSE(menus.drawnOverPanel());
    // This client turns the press into a grab of its own that outlasts the button.
    ASSERT_EQ(XGrabPointer(display, owner, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    for (int i = 0; i < 20 && !menus.drawnOverPanel(); ++i) {
        ::poll(nullptr, 0, 20);
        menus.pump();
    }
    EXPECT_TRUE(menus.drawnOverPanel());
    EXPECT_EQ(chosen, -1);
    menus.keyDown(Key::Escape);
    EXPECT_EQ(chosen, 0);
    XUngrabPointer(display, CurrentTime);
}
