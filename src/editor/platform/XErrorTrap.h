#pragma once
// While one of these lives, X errors on the given connection are recorded instead of reaching
// the default handler, which would end the host's process: a parent window the host destroyed
// first must not take the host down with our next request. Errors of other connections go on to
// whatever handler was installed before.

#include <X11/Xlib.h>

namespace tovik::editor {

class XErrorTrap {
  public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far; true when any of it failed since
    // the trap was set.
    bool syncFailed();

  private:
    Display* display;
};

} // namespace tovik::editor
