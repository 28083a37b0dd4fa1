/*
 * Records X errors on one display connection while any XErrorTrap lives, passing errors of other
 * connections to the handler that was installed before. Nested traps share one installed handler:
 * the outermost constructor installs it and the last destructor restores the previous one.
 */
#include "editor/platform/XErrorTrap.h"

namespace tovik::editor {

namespace {
// Only the UI thread makes X calls for the editor, so plain statics are enough.
XErrorHandler previousHandler = nullptr;
Display* trappedDisplay = nullptr;
// Count of live traps; only the transition from and to zero installs or restores the handler.
int depth = 0;
bool errorSeen = false;

int trapHandler(Display* display, XErrorEvent* event) {
    if (display == trappedDisplay) {
        errorSeen = true;
        return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, event) : 0;
}
} // namespace

XErrorTrap::XErrorTrap(Display* d) : display(d) {
    if (depth++ == 0) {
        trappedDisplay = display;
        // Cleared only by the outermost trap, so an inner trap's syncFailed also reports errors
        // from before it was created.
        errorSeen = false;
        previousHandler = XSetErrorHandler(trapHandler);
    }
}

XErrorTrap::~XErrorTrap() {
    if (--depth == 0) {
        XSetErrorHandler(previousHandler);
        previousHandler = nullptr;
        trappedDisplay = nullptr;
    }
}

bool XErrorTrap::syncFailed() {
    // The sync makes the server report outstanding errors before the flag is read.
    if (display != nullptr) XSync(display, False);
    return errorSeen;
}

} // namespace tovik::editor
