#pragma once
// The editor view's menus while one is open: a pop-up window on its own X connection, pumped
// from the host's run loop through an fd handler of its own, or, when the pointer cannot be
// grabbed, the same menu drawn over the panel and fed by the view's own events. The chosen
// command reaches the caller after the menu is gone, once, from a run-loop callback.
//
// Menus open and close inside the host's run-loop callbacks, and some hosts walk their list of
// handlers while they call them (the VST 3 SDK's own run loop erases from the list it is
// iterating). So the handler is registered once, in attach(), for a connection kept until
// detach(), and sits idle while no menu is shown: opening and closing a menu never touches the
// host's run loop.

#include "editor/EditorKeys.h"
#include "editor/Menus.h"
#include "editor/platform/MenuWindow.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <functional>
#include <memory>
#include <optional>

namespace tovik::editor {

class PopupMenus final : public Steinberg::Linux::IEventHandler {
  public:
    // owner is kept alive while the run loop hands an event to the menu (the menu's command may
    // release the owner's last reference).
    explicit PopupMenus(Steinberg::FUnknown* owner = nullptr) : owner(owner) {}
    ~PopupMenus();
    PopupMenus(const PopupMenus&) = delete;
    PopupMenus& operator=(const PopupMenus&) = delete;

    // Opens the menus' connection and registers its fd handler with runLoop (may be null); from
    // the owner's attached, never from inside a run-loop callback. Without it (or when it fails)
    // each menu opens a connection of its own and the owner's timer pumps it.
    void attach(Steinberg::Linux::IRunLoop* runLoop);
    // Ends an open menu with 0 and lets go of the run loop and the connection; from the owner's
    // removed or destructor.
    void detach();
    bool handlerRegistered() const { return loop != nullptr; }

    // Opens menu at the logical point of the owner window (an X window id) at scale; panel is
    // the owner's logical area, where the fallback is drawn. False when a menu is already open.
    bool open(uintptr_t owner, const Menu& menu, Point logical, double scale, Rect panel,
              std::function<void(int)> done);
    bool isOpen() const { return window.isOpen() || panelMenu.has_value(); }
    bool drawnOverPanel() const { return panelMenu.has_value(); }

    // Handles the pop-up window's events; from the fd handler and the owner's timer.
    void pump();
    // The fallback's input in the panel's logical units; true when a menu took it.
    bool pointerMove(int x, int y);
    bool buttonDown(int x, int y);
    bool buttonUp(int x, int y);
    bool keyDown(Key key);
    void paint(Canvas& canvas) const;
    // The owner lost focus or goes away: the menu ends with 0.
    void dismiss();

    // IEventHandler; the owner keeps this object alive, so counting is not needed.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;

  private:
    bool finishIfDone();

    Steinberg::FUnknown* owner;
    MenuWindow window;
    std::optional<PanelMenu> panelMenu;
    // What the fallback needs when the pop-up loses the pointer before it is used.
    std::optional<Menu> shown;
    Point shownAt{};
    Rect shownPanel{};
    Steinberg::Linux::IRunLoop* loop = nullptr;
    std::function<void(int)> pending;
};

} // namespace tovik::editor
