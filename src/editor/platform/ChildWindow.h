#pragma once
// The editor's X11 child window inside a host's parent window, on a private X connection. The
// owner pumps it from the host's run loop (the connection's fd and a timer); nothing here blocks
// or starts a thread. Painting goes through one back buffer of the window's size, reused while
// the size stays and copied to the window on Expose.

#include "editor/Canvas.h"
#include "editor/platform/WindowEvents.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tovik::editor {

struct WorkArea {
    int width = 0;
    int height = 0;
};

class ChildWindow {
  public:
    explicit ChildWindow(WindowEvents& events);
    ~ChildWindow();
    ChildWindow(const ChildWindow&) = delete;
    ChildWindow& operator=(const ChildWindow&) = delete;

    // Opens the connection, creates and maps the child at (0, 0). False when the display or the
    // window cannot be had; nothing is left open then.
    bool open(uintptr_t parent, int width, int height);
    void close();
    // The window exists (it may have gone with its parent even before close).
    bool isOpen() const;
    bool connectionOpen() const;
    int connectionFd() const;
    uintptr_t windowId() const;

    // Handles every queued event without waiting, then paints what was invalidated.
    void pump();
    void resize(int width, int height);
    // Logical size the panel is painted at, stretched onto the window size.
    void setLogicalSize(int width, int height);
    void invalidate();
    void invalidate(const Rect& device);
    void takeFocus();
    void setResizeCursor(bool diagonal);

    std::optional<WorkArea> workArea() const;
    // Xft.dpi from the X resources, when the server has it.
    std::optional<double> dpi() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tovik::editor
