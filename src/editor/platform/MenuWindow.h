#pragma once
// A pop-up menu in override-redirect windows of its own, which may reach beyond the editor's
// window as a toolkit's menus do. It runs on an X connection of its own that the owner pumps
// from the host's run loop (the connection's fd), so the host's event loop never stops while it
// is open. It holds the pointer (and, where it can, the keyboard) while open: a click outside,
// Escape or losing the pointer ends it with command 0.
//
// The connection is either kept from connect() to disconnect(), so that its fd stays the same
// for every menu shown in between (a run loop's handler for it is registered once), or, without
// connect(), opened for one menu and closed with it.

#include "editor/Canvas.h"
#include "editor/Menus.h"

#include <cstdint>
#include <memory>

namespace tovik::editor {

class MenuWindow {
  public:
    MenuWindow();
    ~MenuWindow();
    MenuWindow(const MenuWindow&) = delete;
    MenuWindow& operator=(const MenuWindow&) = delete;

    // Shows menu with its top-left corner at devicePoint inside the window owner (an X window id)
    // at the given scale. False when the display, the windows or the pointer grab cannot be had;
    // nothing is left open then, and the caller may draw the menu over its own window instead.
    // While the button that opened the menu is still held, the pointer stays with the window that
    // took the press: the menu shows at once and takes the pointer when the button goes up.
    bool open(uintptr_t owner, Point devicePoint, double scale, Menu menu);
    bool isOpen() const;

    // Opens the connection that menus shown from now on share; false when there is no display.
    bool connect();
    // Closes an open menu (command 0) and the connection.
    void disconnect();
    bool connected() const;
    // The connection's fd while there is one, else -1.
    int connectionFd() const;
    // Handles every queued event without waiting and repaints; true once the menu has finished.
    // With no menu open it only empties the connection's queue.
    bool pump();
    bool finished() const;
    // The pointer stayed with another client after the button went up: the menu closed without
    // a choice, and the caller may show it over its own window instead.
    bool grabRefused() const;
    // The chosen command, 0 when dismissed.
    int result() const;
    // Ends the menu (command 0 unless one was chosen) and destroys the windows.
    void close();

    // Screen position of the root menu, device pixels (for tests and screenshots).
    Point screenPosition() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tovik::editor
