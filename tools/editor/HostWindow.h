#pragma once
// The editor host's top-level window on its own X connection: the parent the plug-in's view is
// attached to. The user may resize it; the view decides which sizes it takes.

#include <X11/Xlib.h>

namespace tovik::editorhost {

class HostWindow {
  public:
    HostWindow() = default;
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool open(int width, int height, const char* title);
    void resize(int width, int height);
    int fd() const { return ConnectionNumber(display); }

    // Handles queued events; userResized is set to the new size when the user changed it.
    struct Events {
        bool closeRequested = false;
        bool userResized = false;
        int width = 0;
        int height = 0;
    };
    Events pump();

    Display* display = nullptr;
    Window window = 0;
    int width = 0;
    int height = 0;

  private:
    Atom deleteWindow = 0;
    int requestedWidth = 0;
    int requestedHeight = 0;
};

} // namespace tovik::editorhost
