#pragma once
// The plug-in's editor: one child window in the host's parent window, the panel painted into it
// through a back buffer, and the scale model that owns the editor's size. Every call arrives on
// the host's UI thread: the IPlugView calls, and the connection's fd handler and the 50 ms timer
// registered with the host's run loop. No thread of its own.

#include "editor/EditorKeys.h"
#include "editor/EditorState.h"
#include "editor/Input.h"
#include "editor/Scenes.h"
#include "editor/ViewHost.h"
#include "editor/platform/ChildWindow.h"
#include "editor/platform/PopupMenus.h"
#include "editor/platform/WindowEvents.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tovik {
class SoundSession;
}

namespace tovik::editor {

class EditorView final : public Steinberg::IPlugView,
                         public Steinberg::IPlugViewContentScaleSupport,
                         public Steinberg::Linux::IEventHandler,
                         public Steinberg::Linux::ITimerHandler,
                         private WindowEvents,
                         private ViewHost {
  public:
    // session may be null (tests); otherwise it is held for the view's lifetime. The host
    // context (may be null) offers the host's run loop when the frame does not; a reference to
    // it is held as well.
    explicit EditorView(SoundSession* session, Steinberg::FUnknown* hostContext = nullptr);
    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    // FUnknown, one count for every face.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // Run-loop callbacks.
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;
    void PLUGIN_API onTimer() override;

    // ---- Offered to the rest of the editor ----

    // Asks the host for the size of the given scale; false when it is refused or a resize is
    // already in progress. persist marks the scale as the user's choice and saves it.
    bool applyScale(double requested, bool persist) override;
    // The largest scale that fits the display's work area (1.0 when it cannot be read).
    double fitScale() override;
    void refitToDisplay();
    void saveScaleFile() override;
    void invalidate() override;
    void invalidate(const Rect& device);

    // Events in device pixels, from the window or a host; the corner drag and the button-up
    // bookkeeping happen here, everything else goes on to the input handling.
    void buttonDown(int x, int y) override;
    void pointerMove(int x, int y) override;
    void buttonUp(int x, int y) override;
    void wheel(double delta) override;
    void keyDown(Key key, bool ctrl, bool shift) override;
    void characterInput(std::string_view utf8) override;
    // The pointer was taken away in the middle of a press.
    void captureLost() override;

    // One timer period at the given time (the timer passes the steady clock in ms).
    void timerTick(uint64_t nowMs);

    EditorState& state() { return view; }
    SoundSession* session() const { return owner; }
    bool hasWindow() const { return window.isOpen(); }
    uintptr_t windowId() const { return window.windowId(); }
    bool scaleChosen() const { return chosen; }
    bool hostScaleSeen() const { return hostScale; }
    bool scaleSavePending() const { return savePending; }
    bool hasRunLoop() const { return runLoop != nullptr; }
    int fdHandlers() const { return (fdRegistered ? 1 : 0) + (menus.handlerRegistered() ? 1 : 0); }
    int timers() const { return timerRegistered ? 1 : 0; }

  private:
    ~EditorView();

    // WindowEvents
    void paint(Canvas& canvas) override;
    void displayChanged() override;
    bool resizeCornerAt(int x, int y) override;

    // The input handling (pointer targets, keys, menus) takes over from here.
    void inputButtonDown(int x, int y);
    void inputPointerMove(int x, int y);
    void inputButtonUp(int x, int y);
    bool inputKeyDown(Key key, bool ctrl, bool shift);
    bool inputCharacter(std::string_view utf8);
    Point logical(int x, int y) const;

    // ViewHost: menus open from the input handling.
    bool openMenu(const Menu& menu, Point logicalTopLeft, std::function<void(int command)> done) override;
    bool menuOpen() const override;

    // The device area where the scene at the current frame differs from the one on the screen.
    Rect sceneChange();
    void loadScaleFile();
    // The current scale becomes the user's choice (saved, and kept through a fit to the display).
    void chooseCurrentScale();
    void connectRunLoop();
    void disconnectRunLoop();
    void pumpWindow();
    void closeWindow();
    static uint64_t nowMs();

    std::atomic<Steinberg::uint32> refCount{1};
    bool destroying = false;
    SoundSession* owner = nullptr;
    Steinberg::FUnknown* context = nullptr;
    Steinberg::IPlugFrame* frame = nullptr;
    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    bool fdRegistered = false;
    bool timerRegistered = false;
    ChildWindow window;
    EditorState view;

    bool chosen = false;
    // The user's choice while chosen; the view may show less for now when the display is small.
    double chosenScale = 1.0;
    bool hostScale = false;
    double hostFactor = 1.0;
    bool inResize = false;
    bool savePending = false;
    uint64_t lastHostResizeTick = 0;
    int32_t dragStartX = 0;
    int32_t dragStartY = 0;
    double dragStartScale = 1.0;
    bool pumping = false;
    // The idle animation: what the screen shows of the scene, and the frame the timer moves to.
    std::unique_ptr<CellBatch> sceneBatch;
    SceneCells shownScene;
    SceneCells nextScene;

    // After the view's state and the session, which they use.
    PopupMenus menus{static_cast<Steinberg::IPlugView*>(this)};
    Input input{view, owner, *this};
};

// createView("editor") of a plug-in format: the view over its session face.
Steinberg::IPlugView* createEditorView(SoundSession& session, Steinberg::FUnknown* hostContext = nullptr);

} // namespace tovik::editor
