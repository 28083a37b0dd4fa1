#pragma once
// The controller's editor opened and closed the way a user and a Linux host do it, while the
// soak's audio and state traffic go on: a parent window on the X display ($DISPLAY, a private
// Xvfb under make), createView("editor"), attached, the host's run loop driven, clicks, drags,
// the wheel and keys through XTest and the host's onKeyDown, content scale changes and resizes,
// now and then the parent destroyed first, then removed and released.
//
// Every close checks that nothing outlives the view: no child left in the parent, no window
// (pop-up menus included) left on the screen, no handler or timer left in the run loop, and no
// file descriptor (X connections) left open once the first editor has loaded what a module keeps.

#include "Random.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <memory>
#include <string>

namespace tovik::soak {

class EditorCycles {
  public:
    // Null with the reason when there is no display or no XTest extension.
    static std::unique_ptr<EditorCycles> open(std::string& why);
    ~EditorCycles();
    EditorCycles(const EditorCycles&) = delete;
    EditorCycles& operator=(const EditorCycles&) = delete;

    // One thing done with this controller's editor, opening one first when none is open (a view
    // of another controller is closed first). Runs on the host's main thread. Empty, or what
    // went wrong.
    std::string step(Steinberg::Vst::IEditController& controller, Random& random);
    // Removes and releases the open view, if there is one, and checks what it left behind.
    std::string close();

    long cycles = 0;    // views attached, removed and released
    long actions = 0;   // input, scale and run-loop steps while attached
    long menusSeen = 0; // clicks after which a pop-up menu was on the screen

  private:
    struct State;
    explicit EditorCycles(std::unique_ptr<State> state);
    std::string openView(Steinberg::Vst::IEditController& controller, Random& random);
    std::string act(Random& random);

    std::unique_ptr<State> s;
};

} // namespace tovik::soak
