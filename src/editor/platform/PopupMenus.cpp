/*
 * Runs at most one menu at a time, either as MenuWindow's pop-up on its own X connection or as a
 * PanelMenu drawn over the panel and fed with the view's forwarded input. The panel form is used
 * when the pop-up cannot open, or when pump finds that the pop-up's grab was refused. Every way a
 * menu ends leads to finishIfDone, which clears the menu state before calling the stored callback
 * once with the command. The connection's fd handler is registered once in attach and removed in
 * detach.
 */
#include "editor/platform/PopupMenus.h"

#include <utility>

using namespace Steinberg;

namespace tovik::editor {

PopupMenus::~PopupMenus() {
    // No callback from a destructor: the owner is going away.
    pending = nullptr;
    detach();
}

void PopupMenus::attach(Linux::IRunLoop* runLoop) {
    // Does nothing when already attached, when runLoop is null or when no connection can be made.
    if (loop != nullptr || runLoop == nullptr || !window.connect()) return;
    // If registration fails, loop stays null, so detach will not unregister, while the connection
    // stays open until detach.
    if (runLoop->registerEventHandler(this, window.connectionFd()) == kResultTrue) loop = runLoop;
}

void PopupMenus::detach() {
    // The open menu ends with 0 before the handler and connection are released.
    dismiss();
    if (loop != nullptr) loop->unregisterEventHandler(this);
    loop = nullptr;
    window.disconnect();
}

bool PopupMenus::open(uintptr_t owner, const Menu& menu, Point logical, double scale, Rect panel,
                      std::function<void(int)> done) {
    // Also refuses while a callback is still pending, so a finished menu's command cannot be lost.
    if (isOpen() || pending) return false;
    if (window.open(owner, toDevice(logical, scale), scale, menu)) {
        // Kept so that pump can show the same menu over the panel if the pop-up's pointer grab is
        // refused.
        shown = menu;
        shownAt = logical;
        shownPanel = panel;
    } else {
        panelMenu.emplace(menu, logical, panel);
    }
    pending = std::move(done);
    // True in both branches: only a busy state gives false.
    return true;
}

bool PopupMenus::finishIfDone() {
    int command = 0;
    if (panelMenu) {
        if (!panelMenu->finished()) return false;
        command = panelMenu->result();
        panelMenu.reset();
    } else if (pending && !window.isOpen()) {
        command = window.result();
    } else {
        return false;
    }
    shown.reset();
    // The menu is gone before its command is carried out; done may open the next menu.
    auto done = std::move(pending);
    pending = nullptr;
    if (done) done(command);
    return true;
}

void PopupMenus::pump() {
    if (window.isOpen()) window.pump();
    if (window.grabRefused() && shown) {
        // The menu moves over the panel; returning skips finishIfDone, since the new panel menu
        // has not finished, and resetting shown stops this from happening twice.
        panelMenu.emplace(*shown, shownAt, shownPanel);
        shown.reset();
        return;
    }
    finishIfDone();
}

void PLUGIN_API PopupMenus::onFDIsSet(Linux::FileDescriptor) {
    // Released last, after the menu is done with itself.
    IPtr<FUnknown> keepAlive(owner);
    pump();
}

bool PopupMenus::pointerMove(int x, int y) {
    if (!panelMenu) return false;
    panelMenu->pointerMove(x, y);
    return true;
}

bool PopupMenus::buttonDown(int x, int y) {
    if (!panelMenu) return false;
    panelMenu->buttonDown(x, y);
    finishIfDone();
    return true;
}

bool PopupMenus::buttonUp(int x, int y) {
    if (!panelMenu) return false;
    panelMenu->buttonUp(x, y);
    finishIfDone();
    return true;
}

bool PopupMenus::keyDown(Key key) {
    if (!panelMenu) return false;
    // Keys other than these six do nothing but are still reported as taken while the panel menu is
    // open.
    switch (key) {
    case Key::Escape:
        panelMenu->key(MenuKey::Escape);
        break;
    case Key::Enter:
        panelMenu->key(MenuKey::Enter);
        break;
    case Key::Up:
        panelMenu->key(MenuKey::Up);
        break;
    case Key::Down:
        panelMenu->key(MenuKey::Down);
        break;
    case Key::Left:
        panelMenu->key(MenuKey::Left);
        break;
    case Key::Right:
        panelMenu->key(MenuKey::Right);
        break;
    default:
        break;
    }
    finishIfDone();
    return true;
}

void PopupMenus::paint(Canvas& canvas) const {
    if (panelMenu) panelMenu->paint(canvas);
}

void PopupMenus::dismiss() {
    // Ends whichever form is open; finishIfDone then delivers the command to a pending callback.
    if (panelMenu) panelMenu->dismiss();
    window.close();
    finishIfDone();
}

tresult PLUGIN_API PopupMenus::queryInterface(const TUID iid, void** obj) {
    // Only FUnknown and IEventHandler are answered; no reference is added because counting is a
    // no-op here.
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
        *obj = static_cast<Linux::IEventHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace tovik::editor
