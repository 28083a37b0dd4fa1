// The editor's X11 window through the built bundle, hosted the way a Linux host does it: a
// parent window of our own, a frame and a run loop. Needs an X server (run-under-xvfb.sh).

// GoogleTest first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include "XTestInput.h"
#include "hostlib/EditorHost.h"
#include "hostlib/Module.h"
#include "hostlib/PluginInstance.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace Steinberg;
using namespace std::chrono_literals;

namespace {

struct Colour {
    int r, g, b;
    bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
constexpr Colour kBackground{17, 19, 22};
constexpr Colour kHeader{22, 24, 28};

class EditorWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        module = tovik::host::Module::load(TOVIK_BUILT_BUNDLE, error).release();
        ASSERT_NE(module, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete module;
        module = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(module, nullptr);
        // A loaded server refuses a connection now and then; try as the editor itself does.
        for (int attempt = 0; attempt < 5 && display == nullptr; ++attempt) {
            display = XOpenDisplay(nullptr);
            if (display == nullptr) ::usleep(2000u << attempt);
        }
        ASSERT_NE(display, nullptr) << "no X display (run through run-under-xvfb.sh)";
        // A probe of a window that is gone must fail the test, not end the program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        dir = std::filesystem::temp_directory_path() /
              ("tovik-editor-window-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("TOVIK_PRESET_DIR", dir.c_str(), 1);
        loop = owned(new tovik::host::RunLoop());
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
        std::filesystem::remove_all(dir);
    }

    struct Editor {
        std::unique_ptr<tovik::host::PluginInstance> instance;
        IPtr<IPlugView> view;
        IPtr<tovik::host::PlugFrame> frame;
        Window parent = 0;
    };

    // Parents side by side: a covered window has no pixels to read back.
    Editor open(int parentX = 0) {
        Editor e;
        std::string error;
        e.instance = tovik::host::PluginInstance::create(*module, error);
        EXPECT_TRUE(e.instance) << error;
        if (!e.instance) return e;
        e.view = owned(e.instance->controller->createView(Vst::ViewType::kEditor));
        EXPECT_TRUE(e.view);
        e.parent =
            XCreateSimpleWindow(display, DefaultRootWindow(display), parentX, 0, 960, 936, 0, 0, 0xFF00FF);
        XMapWindow(display, e.parent);
        XSync(display, False);
        e.frame = owned(new tovik::host::PlugFrame(loop));
        Window parent = e.parent;
        e.frame->resizeWindow = [this, parent](int w, int h) {
            XResizeWindow(display, parent, w, h);
            XSync(display, False);
        };
        if (e.view) e.view->setFrame(e.frame.get());
        return e;
    }

    tresult attach(Editor& e) {
        return e.view->attached(reinterpret_cast<void*>(e.parent), kPlatformTypeX11EmbedWindowID);
    }

    std::vector<Window> children(Window w) {
        XSync(display, False);
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> out;
        if (XQueryTree(display, w, &root, &parent, &list, &count) != 0 && list != nullptr) {
            out.assign(list, list + count);
            XFree(list);
        }
        return out;
    }

    // Size and map state of the one child, or {0, 0} when there is not exactly one.
    struct ChildState {
        int width = 0;
        int height = 0;
        bool viewable = false;
    };
    ChildState child(Window parent) {
        const auto list = children(parent);
        if (list.size() != 1) return {};
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display, list[0], &attrs) == 0) return {};
        return {attrs.width, attrs.height, attrs.map_state == IsViewable};
    }

    Colour pixel(Window w, int x, int y) {
        XSync(display, False);
        XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return {-1, -1, -1};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
    }

    // The editor's pop-up menu windows on the screen.
    int menusShown() {
        int shown = 0;
        for (const Window w : children(DefaultRootWindow(display))) {
            char* name = nullptr;
            XWindowAttributes attrs;
            if (XFetchName(display, w, &name) != 0 && name != nullptr) {
                if (std::string(name) == "Tovik Dicewright menu" &&
                    XGetWindowAttributes(display, w, &attrs) != 0 && attrs.map_state == IsViewable)
                    ++shown;
                XFree(name);
            }
        }
        return shown;
    }

    // The pointer and keys through XTest; the run loop goes on meanwhile, as a host's does.
    void pointerTo(int x, int y) {
        tovik::editor::test::fakePointerTo(display, x, y);
        loop->runFor(60ms);
    }
    void click() { tovik::editor::test::fakeClick(display); }
    void press(KeySym sym) { tovik::editor::test::fakeKey(display, sym); }

    std::string scaleFile() const {
        std::ifstream in(dir / "ui-scale.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static tovik::host::Module* module;
    Display* display = nullptr;
    std::filesystem::path dir;
    IPtr<tovik::host::RunLoop> loop;
};

tovik::host::Module* EditorWindow::module = nullptr;

TEST_F(EditorWindow, AttachShowsThePanelAndRemoveLeavesNothingBehind) {
    Editor e = open();
    ASSERT_TRUE(e.view);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first attach" : "attached again after removed");
        ASSERT_EQ(attach(e), kResultOk);
        // The window's connection and the menus' connection, each with its fd handler.
        EXPECT_EQ(loop->handlerCount(), 2u);
        EXPECT_EQ(loop->timerCount(), 1u);
        const uint64_t ticksBefore = loop->timerCalls;
        EXPECT_TRUE(loop->runUntil(
            [&] { return loop->timerCalls >= ticksBefore + 3 && pixel(e.parent, 100, 400) == kBackground; },
            5s));
        const ChildState c = child(e.parent);
        EXPECT_EQ(c.width, 960);
        EXPECT_EQ(c.height, 936);
        EXPECT_TRUE(c.viewable);
        EXPECT_EQ(pixel(e.parent, 100, 400), kBackground);
        EXPECT_EQ(pixel(e.parent, 600, 30), kHeader);

        // Hosts speaking XEmbed read this before they map or embed the child.
        const auto list = children(e.parent);
        ASSERT_EQ(list.size(), 1u);
        const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(display, list[0], info, 0, 2, False, AnyPropertyType, &type, &format,
                                     &count, &after, &data),
                  Success);
        EXPECT_EQ(format, 32);
        EXPECT_EQ(count, 2u);
        if (data != nullptr) XFree(data);

        EXPECT_EQ(e.view->removed(), kResultOk);
        EXPECT_EQ(loop->handlerCount(), 0u);
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_TRUE(children(e.parent).empty());
        const uint64_t ticksAfter = loop->timerCalls;
        loop->runFor(120ms);
        EXPECT_EQ(loop->timerCalls, ticksAfter);
    }
    e.view->setFrame(nullptr);
}

TEST_F(EditorWindow, ResizesAskedForAndHostDrivenReachTheChild) {
    Editor e = open();
    ASSERT_EQ(attach(e), kResultOk);

    // The display scale: the view asks the host, the host resizes its window and the view.
    FUnknownPtr<IPlugViewContentScaleSupport> scaling(e.view);
    ASSERT_TRUE(scaling);
    EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultOk);
    EXPECT_EQ(e.frame->resizeCalls, 1);
    EXPECT_TRUE(loop->runUntil([&] { return child(e.parent).width == 1440; }, 5s));
    EXPECT_EQ(child(e.parent).height, 1404);
    EXPECT_TRUE(loop->runUntil([&] { return pixel(e.parent, 1400, 1300) == kBackground; }, 5s));
    loop->runFor(400ms);
    EXPECT_FALSE(std::filesystem::exists(dir / "ui-scale.txt")) << "a display scale is not the user's choice";

    // The host resizes on its own: taken at once, written once things settle.
    ViewRect hostSize(0, 0, 1200, 1170);
    EXPECT_EQ(e.view->onSize(&hostSize), kResultOk);
    EXPECT_TRUE(loop->runUntil([&] { return child(e.parent).width == 1200; }, 5s));
    EXPECT_TRUE(loop->runUntil([&] { return scaleFile() == "1.25 1\n"; }, 5s));
    ViewRect size;
    e.view->getSize(&size);
    EXPECT_EQ(size.getWidth(), 1200);
    EXPECT_EQ(size.getHeight(), 1170);

    EXPECT_EQ(e.view->removed(), kResultOk);
    e.view->setFrame(nullptr);
}

TEST_F(EditorWindow, TwoEditorsOfTwoInstancesWorkIndependently) {
    Editor a = open(0);
    Editor b = open(1000);
    ASSERT_TRUE(a.view && b.view);
    ASSERT_EQ(attach(a), kResultOk);
    ASSERT_EQ(attach(b), kResultOk);
    EXPECT_EQ(loop->handlerCount(), 4u);
    EXPECT_EQ(loop->timerCount(), 2u);
    EXPECT_TRUE(loop->runUntil(
        [&] { return pixel(a.parent, 100, 400) == kBackground && pixel(b.parent, 100, 400) == kBackground; },
        5s));

    ViewRect bigger(0, 0, 1200, 1170);
    EXPECT_EQ(b.view->onSize(&bigger), kResultOk);
    EXPECT_TRUE(loop->runUntil([&] { return child(b.parent).width == 1200; }, 5s));
    EXPECT_EQ(child(a.parent).width, 960);

    EXPECT_EQ(a.view->removed(), kResultOk);
    EXPECT_TRUE(children(a.parent).empty());
    EXPECT_EQ(loop->handlerCount(), 2u);
    EXPECT_EQ(loop->timerCount(), 1u);
    const uint64_t ticks = loop->timerCalls;
    EXPECT_TRUE(loop->runUntil([&] { return loop->timerCalls >= ticks + 2; }, 5s));
    EXPECT_TRUE(child(b.parent).viewable);

    EXPECT_EQ(b.view->removed(), kResultOk);
    a.view->setFrame(nullptr);
    b.view->setFrame(nullptr);
}

TEST_F(EditorWindow, ParentDestroyedFirstLeavesLaterCallsHarmless) {
    Editor e = open();
    ASSERT_EQ(attach(e), kResultOk);
    EXPECT_TRUE(loop->runUntil([&] { return pixel(e.parent, 100, 400) == kBackground; }, 5s));
    XDestroyWindow(display, e.parent);
    XSync(display, False);
    loop->runFor(200ms);

    ViewRect size(0, 0, 1200, 1170);
    EXPECT_EQ(e.view->onSize(&size), kResultOk);
    EXPECT_EQ(e.view->onFocus(true), kResultOk);
    EXPECT_EQ(e.view->onWheel(1.0f), kResultOk);
    loop->runFor(100ms);
    EXPECT_EQ(e.view->removed(), kResultOk);
    EXPECT_EQ(loop->handlerCount(), 0u);
    EXPECT_EQ(loop->timerCount(), 0u);

    // A new parent takes the view again.
    e.parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 1170, 0, 0, 0);
    XMapWindow(display, e.parent);
    XSync(display, False);
    ASSERT_EQ(attach(e), kResultOk);
    EXPECT_TRUE(loop->runUntil([&] { return child(e.parent).width == 1200; }, 5s));
    EXPECT_EQ(e.view->removed(), kResultOk);
    e.view->setFrame(nullptr);
}

// Both pop-up menus, each closed by Escape, by a click outside and by a pick, while the run loop
// goes on as a host's does. The menus open and close inside the loop's own callbacks; hosts on
// the VST 3 SDK's run loop walk their live list of handlers then, so nothing may be registered
// or unregistered from there (that host crashed when a menu closed).
TEST_F(EditorWindow, MenusOpenAndCloseWithoutTouchingTheRunLoopFromItsCallbacks) {
    // Scale 1 with the details shown: the panel's logical units are the window's pixels.
    std::ofstream(dir / "ui-scale.txt") << "1 1\n";
    Editor e = open();
    ASSERT_EQ(attach(e), kResultOk);
    ASSERT_TRUE(loop->runUntil([&] { return pixel(e.parent, 100, 400) == kBackground; }, 5s));
    const size_t handlers = loop->handlerCount();
    const size_t timers = loop->timerCount();
    const uint64_t changesBefore = loop->changesWhileDispatching;

    struct Point {
        int x, y;
    };
    // Where each menu opens from (the UI box in the header; slot 1's name strip), and a pick:
    // the pointer's path to an item, then a click. The picker's pick goes through the SPACE
    // submenu to REVERB; the scale menu's is 75 %, its first item.
    struct MenuCase {
        const char* name;
        Point opener;
        std::vector<Point> pick;
    } menus[] = {
        {"module picker", {300, 504}, {{140, 642}, {200, 642}, {260, 642}}},
        {"UI-scale menu", {790, 36}, {{812, 65}}},
    };
    enum class Close { Escape, Outside, Pick };
    for (const auto& menu : menus) {
        for (const Close how : {Close::Escape, Close::Outside, Close::Pick}) {
            SCOPED_TRACE(std::string(menu.name) + (how == Close::Escape    ? " closed by Escape"
                                                   : how == Close::Outside ? " closed by a click outside"
                                                                           : " closed by a pick"));
            pointerTo(menu.opener.x, menu.opener.y);
            click();
            ASSERT_TRUE(loop->runUntil([&] { return menusShown() > 0; }, 5s));
            loop->runFor(100ms);
            switch (how) {
            case Close::Escape:
                press(XK_Escape);
                break;
            case Close::Outside:
                pointerTo(480, 760);
                click();
                break;
            case Close::Pick:
                for (const Point p : menu.pick)
                    pointerTo(p.x, p.y);
                click();
                break;
            }
            EXPECT_TRUE(loop->runUntil([&] { return menusShown() == 0; }, 5s));
            loop->runFor(150ms);
            EXPECT_EQ(loop->changesWhileDispatching, changesBefore)
                << "handlers or timers registered or unregistered from inside a run-loop callback";
            EXPECT_EQ(loop->handlerCount(), handlers);
            EXPECT_EQ(loop->timerCount(), timers);
        }
    }
    // The picks reached the editor: REVERB (module 6 of 17) in slot 1, and the chosen scale.
    EXPECT_NEAR(e.instance->controller->getParamNormalized(7), 6.0 / 17.0, 1e-6);
    EXPECT_TRUE(loop->runUntil([&] { return child(e.parent).width == 720; }, 5s));
    EXPECT_EQ(scaleFile(), "0.75 1\n");

    EXPECT_EQ(e.view->removed(), kResultOk);
    EXPECT_EQ(loop->handlerCount(), 0u);
    EXPECT_EQ(loop->timerCount(), 0u);
    e.view->setFrame(nullptr);
}

// Root window properties a desktop sets, removed again so later cases see a bare server.
class RootProperty {
  public:
    RootProperty(Display* d, const char* name, Atom type, int format, const void* data, int count)
        : display(d), atom(XInternAtom(d, name, False)) {
        XChangeProperty(display, DefaultRootWindow(display), atom, type, format, PropModeReplace,
                        static_cast<const unsigned char*>(data), count);
        XSync(display, False);
    }
    ~RootProperty() {
        XDeleteProperty(display, DefaultRootWindow(display), atom);
        XSync(display, False);
    }

  private:
    Display* display;
    Atom atom;
};

TEST_F(EditorWindow, DisplayDpiAndWorkAreaChooseTheOpeningScale) {
    {
        const std::string resources = "Xft.dpi:\t144\n";
        RootProperty dpi(display, "RESOURCE_MANAGER", XA_STRING, 8, resources.data(),
                         static_cast<int>(resources.size()));
        Editor e = open();
        ASSERT_EQ(attach(e), kResultOk);
        EXPECT_TRUE(loop->runUntil([&] { return child(e.parent).width == 1440; }, 5s));
        EXPECT_EQ(child(e.parent).height, 1404);
        EXPECT_EQ(e.view->removed(), kResultOk);
        e.view->setFrame(nullptr);
    }
    {
        // A work area of 1100 x 1000 holds the panel at (1000 - 96) / 936 of its size.
        const long area[4] = {0, 0, 1100, 1000};
        RootProperty workArea(display, "_NET_WORKAREA", XA_CARDINAL, 32, area, 4);
        Editor e = open();
        ASSERT_EQ(attach(e), kResultOk);
        const int width = static_cast<int>(std::lround(960 * double(float((1000.0 - 96) / 936))));
        EXPECT_TRUE(loop->runUntil([&] { return child(e.parent).width == width; }, 5s))
            << child(e.parent).width;
        // Nothing was chosen: the file stays as it was.
        loop->runFor(300ms);
        EXPECT_FALSE(std::filesystem::exists(dir / "ui-scale.txt"));
        EXPECT_EQ(e.view->removed(), kResultOk);
        e.view->setFrame(nullptr);
    }
}

TEST_F(EditorWindow, AScreenTooSmallShrinksThisOpeningOnly) {
    // The user chose 150 %; this screen's work area of 1280 x 800 holds (800 - 96) / 936 of it.
    std::ofstream(dir / "ui-scale.txt") << "1.5 1\n";
    const long area[4] = {0, 0, 1280, 800};
    RootProperty workArea(display, "_NET_WORKAREA", XA_CARDINAL, 32, area, 4);
    Editor e = open();
    ASSERT_EQ(attach(e), kResultOk);
    const double fitted = double(float((800.0 - 96) / 936));
    ASSERT_TRUE(loop->runUntil([&] { return child(e.parent).width == std::lround(960 * fitted); }, 5s))
        << child(e.parent).width;
    // DETAILS saves the layout with the size the user chose, not the one shown.
    tovik::editor::test::fakePointerTo(display, static_cast<int>(850 * fitted),
                                       static_cast<int>(427 * fitted));
    tovik::editor::test::fakeClick(display);
    EXPECT_TRUE(loop->runUntil([&] { return scaleFile() != "1.5 1\n"; }, 5s));
    EXPECT_EQ(scaleFile(), "1.5 0\n");
    EXPECT_EQ(e.view->removed(), kResultOk);
    EXPECT_EQ(scaleFile(), "1.5 0\n");
    e.view->setFrame(nullptr);
}

TEST_F(EditorWindow, AHostScaleRefusedBeforeTheWindowIsTakenOnAttach) {
    Editor e = open();
    ASSERT_TRUE(e.view);
    // This host cannot resize before it has shown the editor.
    e.frame->refuse = true;
    FUnknownPtr<IPlugViewContentScaleSupport> scaling(e.view);
    ASSERT_TRUE(scaling);
    scaling->setContentScaleFactor(1.5f);
    e.frame->refuse = false;
    ASSERT_EQ(attach(e), kResultOk);
    EXPECT_TRUE(loop->runUntil([&] { return child(e.parent).width == 1440; }, 5s)) << child(e.parent).width;
    EXPECT_FALSE(std::filesystem::exists(dir / "ui-scale.txt"));
    EXPECT_EQ(e.view->removed(), kResultOk);
    e.view->setFrame(nullptr);
}

TEST_F(EditorWindow, AttachToAWindowThatDoesNotExistFails) {
    Editor e = open();
    ASSERT_TRUE(e.view);
    const Window gone = e.parent;
    XDestroyWindow(display, gone);
    XSync(display, False);
    EXPECT_EQ(e.view->attached(reinterpret_cast<void*>(gone), kPlatformTypeX11EmbedWindowID), kInternalError);
    EXPECT_EQ(loop->handlerCount(), 0u);
    EXPECT_EQ(e.view->removed(), kResultOk);
    e.view->setFrame(nullptr);
}

} // namespace
