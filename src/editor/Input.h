#pragma once
// Pointer and keyboard handling of the editor: the panel layout's lookups name the target under
// a press or the pointer (in logical units at any scale), one handler per target does what it
// does; the hover and drag feedback the panel paints, and the session operations behind every
// control (random sounds, parameter drags, slot cards, the preset bar with its list and naming,
// undo, the browser and the two menus). Events arrive as plain values in device pixels; the
// window code translates its own events into these calls.

#include "editor/EditorKeys.h"
#include "editor/EditorState.h"
#include "editor/PanelLayout.h"

#include <cstdint>

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

class ViewHost;

class Input {
  public:
    // session may be null: the view state still follows the pointer, nothing else happens.
    Input(EditorState& state, SoundSession* session, ViewHost& host);

    void buttonDown(int deviceX, int deviceY);
    void pointerMove(int deviceX, int deviceY);
    void buttonUp();
    // Another window took the pointer while the button was held.
    void captureLost();
    // Wheel notches, positive away from the user.
    void wheel(double distance);
    // True when the key did something (a host that forwards keys is told it was used).
    bool keyDown(Key key, bool control, bool shift);
    // A typed character (UTF-32); true when it went into the name being typed.
    bool characterInput(uint32_t ch);

    // The preset bar, also driven by the keyboard.
    void rebuildPresetOrder();
    int selectedPresetPosition() const;
    void loadPresetAt(int position);
    void stepPreset(int direction);
    void openPresetList();
    void closePresetList();
    // SAVE AS (rename false) offers a name to save the sound under; NAME (rename true) on a
    // user preset renames it, elsewhere it saves as SAVE AS does.
    void beginNaming(bool rename = false);
    void commitNaming();
    void deleteSelectedPreset();

    void openModulePicker(int slot);
    void openScaleMenu();
    void applyScaleCommand(int command);

  private:
    Point toLogical(int deviceX, int deviceY) const;
    void refresh();
    void repaint();
    void endPress();
    // What the layout's lookups need to know of the sound: the slots' module types and the
    // browser's cards on its page.
    PanelContents panelContents() const;
    // The handler of each target a press can reach; x for the sliders.
    void press(const PanelHit& hit, int x);
    // Repaints only when the control under the pointer changed.
    void setHover(int32_t target, int slot, int column);
    int slotModuleType(int slot) const;
    void startParameterDrag(int32_t id, double value);
    // Type-to-find while the preset list is open; true when ch was used.
    bool findInPresetList(uint32_t ch);
    // True when the preset playing is a user preset; userIndex is its place in the user list.
    bool userPresetSelected(int& userIndex);

    EditorState& state;
    SoundSession* session;
    ViewHost& host;
};

} // namespace tovik::editor
