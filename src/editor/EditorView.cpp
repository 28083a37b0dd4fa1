#include "editor/EditorView.h"

#include "editor/Panel.h"
#include "editor/StatusMessage.h"
#include "editor/ViewScale.h"
#include "editor/platform/ResidentLibraries.h"
#include "runtime/Spectrum.h"
#include "session/SoundSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace Steinberg;

namespace tovik::editor {

namespace {

constexpr uint64_t kTimerMs = 50;
constexpr uint64_t kSaveDelayMs = 250;

// Virtual key codes and modifier bits of IPlugView::onKeyDown, as the interface defines them
// (the header is not in every copy of the SDK).
enum VirtualKey : int16 {
    KeyBack = 1,
    KeyTab = 2,
    KeyReturn = 4,
    KeyEscape = 6,
    KeyEnd = 9,
    KeyHome = 10,
    KeyLeft = 11,
    KeyUp = 12,
    KeyRight = 13,
    KeyDown = 14,
    KeyEnter = 19,
    KeyDelete = 22,
};
constexpr int16 kShiftModifier = 1 << 0;
// The control key arrives as "command" from most hosts outside macOS.
constexpr int16 kCommandModifier = 1 << 2;
constexpr int16 kControlModifier = 1 << 3;

void countViewOut() {
    int32_t count = openEditorCount.load(std::memory_order_relaxed);
    while (count > 0 && !openEditorCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
}

Key keyForVirtual(char16 key, int16 keyCode) {
    switch (keyCode) {
    case KeyEscape:
        return Key::Escape;
    case KeyReturn:
    case KeyEnter:
        return Key::Enter;
    case KeyUp:
        return Key::Up;
    case KeyDown:
        return Key::Down;
    case KeyLeft:
        return Key::Left;
    case KeyRight:
        return Key::Right;
    case KeyHome:
        return Key::Home;
    case KeyEnd:
        return Key::End;
    case KeyBack:
        return Key::Backspace;
    case KeyDelete:
        return Key::Delete;
    case KeyTab:
        return Key::Tab;
    default:
        break;
    }
    if (key == u'z' || key == u'Z') return Key::Z;
    if (key == u'y' || key == u'Y') return Key::Y;
    return Key::Other;
}

std::string utf8Of(char16 c) {
    std::string out;
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

} // namespace

EditorView::EditorView(SoundSession* session, FUnknown* hostContext)
    : owner(session), context(hostContext), window(*this) {
    if (owner != nullptr) owner->retainSession();
    if (context != nullptr) context->addRef();
    openEditorCount.fetch_add(1, std::memory_order_relaxed);
    loadScaleFile();
    refreshSnapshot(view, owner);
}

EditorView::~EditorView() {
    if (savePending) saveScaleFile();
    closeWindow();
    if (frame != nullptr) frame->release();
    frame = nullptr;
    if (context != nullptr) context->release();
    if (owner != nullptr) owner->releaseSession();
    countViewOut();
}

// ---- FUnknown ----

tresult PLUGIN_API EditorView::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugView::iid)) {
        *obj = static_cast<IPlugView*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
        *obj = static_cast<Linux::IEventHandler*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
        *obj = static_cast<Linux::ITimerHandler*>(this);
    } else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API EditorView::addRef() {
    return ++refCount;
}

uint32 PLUGIN_API EditorView::release() {
    const uint32 count = --refCount;
    if (count == 0) {
        if (destroying) return 0;
        // References taken and given back while tearing down (a run loop letting go of its
        // handlers) must not free the view a second time.
        destroying = true;
        refCount = 1;
        delete this;
    }
    return count;
}

// ---- IPlugView ----

tresult PLUGIN_API EditorView::isPlatformTypeSupported(FIDString type) {
    if (type == nullptr) return kInvalidArgument;
    return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type) {
    if (parent == nullptr) return kInvalidArgument;
    if (type == nullptr || std::strcmp(type, kPlatformTypeX11EmbedWindowID) != 0) return kResultFalse;
    if (window.isOpen()) return kResultOk;
    // A window that went with its parent leaves its connection behind until now.
    closeWindow();
    if (!window.open(reinterpret_cast<uintptr_t>(parent), view.width, view.height)) return kInternalError;
    window.setLogicalSize(kLogicalWidth, view.baseHeight());
    refreshSnapshot(view, owner);
    connectRunLoop();
    // Painted whole: the scene the timer compares against starts afresh.
    shownScene.character = -1;
    window.invalidate();
    refitToDisplay();
    pumpWindow();
    return kResultOk;
}

tresult PLUGIN_API EditorView::removed() {
    // An open menu ends with no choice before its window's owner goes.
    menus.dismiss();
    if (savePending) saveScaleFile();
    closeWindow();
    return kResultOk;
}

tresult PLUGIN_API EditorView::onWheel(float distance) {
    if (!menus.drawnOverPanel()) input.wheel(distance);
    // A host forwarding the wheel is not our own event loop: show the change now.
    pumpWindow();
    return kResultOk;
}

tresult PLUGIN_API EditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    const bool ctrl = (modifiers & (kCommandModifier | kControlModifier)) != 0;
    const bool shift = (modifiers & kShiftModifier) != 0;
    bool used = inputKeyDown(keyForVirtual(key, keyCode), ctrl, shift);
    if (!used && key >= 0x20 && key != 0x7F && !ctrl) used = inputCharacter(utf8Of(key));
    // Keys without a printable character reach the name being typed as their control codes,
    // as the window's own key events deliver them.
    if (!used && (keyCode == KeyBack || keyCode == KeyEscape))
        used = inputCharacter(keyCode == KeyBack ? "\b" : "\x1b");
    pumpWindow();
    return used ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::onKeyUp(char16, int16, int16) {
    return kResultFalse;
}

tresult PLUGIN_API EditorView::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    *size = ViewRect(0, 0, view.width, view.height);
    return kResultOk;
}

tresult PLUGIN_API EditorView::onSize(ViewRect* rect) {
    if (rect == nullptr) return kInvalidArgument;
    const auto s = scaleForSize(rect->getWidth(), rect->getHeight(), view.baseHeight());
    if (!s) return kInvalidArgument;
    const bool changed = rect->getWidth() != view.width || rect->getHeight() != view.height;
    view.width = rect->getWidth();
    view.height = rect->getHeight();
    view.scale = *s;
    if (changed && !inResize) {
        chooseCurrentScale();
        savePending = true;
        lastHostResizeTick = nowMs();
    }
    if (window.isOpen()) {
        window.resize(view.width, view.height);
        window.invalidate();
        pumpWindow();
    }
    return kResultOk;
}

tresult PLUGIN_API EditorView::onFocus(TBool state) {
    if (state && window.isOpen()) window.takeFocus();
    return kResultOk;
}

tresult PLUGIN_API EditorView::setFrame(IPlugFrame* newFrame) {
    if (newFrame == frame) return kResultOk;
    if (newFrame != nullptr) newFrame->addRef();
    if (frame != nullptr) frame->release();
    frame = newFrame;
    return kResultOk;
}

tresult PLUGIN_API EditorView::canResize() {
    return kResultTrue;
}

tresult PLUGIN_API EditorView::checkSizeConstraint(ViewRect* rect) {
    if (rect == nullptr) return kInvalidArgument;
    const double s = clampScale(rect->getWidth() / static_cast<double>(kLogicalWidth));
    rect->right = rect->left + scaledWidth(s);
    rect->bottom = rect->top + scaledHeight(s, view.baseHeight());
    return kResultOk;
}

// ---- IPlugViewContentScaleSupport ----

tresult PLUGIN_API EditorView::setContentScaleFactor(ScaleFactor factor) {
    if (!std::isfinite(factor) || factor <= 0) return kInvalidArgument;
    hostScale = true;
    hostFactor = factor;
    if (chosen) {
        if (!window.isOpen()) return kResultOk;
        const double fit = fitScale();
        if (view.scale > fit) return applyScale(fit, false) ? kResultOk : kResultFalse;
        return kResultOk;
    }
    return applyScale(factor, false) ? kResultOk : kResultFalse;
}

// ---- Run loop ----

void PLUGIN_API EditorView::onFDIsSet(Linux::FileDescriptor) {
    pumpWindow();
}

void PLUGIN_API EditorView::onTimer() {
    timerTick(nowMs());
}

void EditorView::timerTick(uint64_t now) {
    IPtr<IPlugView> keepAlive(this);
    if (savePending && now - lastHostResizeTick >= kSaveDelayMs) saveScaleFile();
    refreshSnapshot(view, owner);
    const bool statusDropped = ageStatusMessage(view, owner, now);
    ++view.animationFrame;
    if (window.isOpen()) {
        const Rect moved = sceneChange();
        if (snapshotChanged(view, owner) || statusDropped)
            window.invalidate();
        else if (!moved.empty())
            window.invalidate(moved);
    }
    // Some hosts never report the fd as readable: the timer drains the connections as well.
    menus.pump();
    pumpWindow();
}

Rect EditorView::sceneChange() {
    if (!sceneBatch) sceneBatch = std::make_unique<CellBatch>();
    collectSceneCells(nextScene, *sceneBatch, sceneCharacterOf(owner),
                      static_cast<uint32_t>(view.animationFrame));
    const Rect area = sceneRepaintArea(shownScene, nextScene, view.scale);
    std::swap(shownScene, nextScene);
    return area;
}

void EditorView::connectRunLoop() {
    if (runLoop == nullptr) {
        Linux::IRunLoop* loop = nullptr;
        if (frame != nullptr &&
            frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk)
            loop = nullptr;
        if (loop == nullptr && context != nullptr &&
            context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk)
            loop = nullptr;
        runLoop = loop;
    }
    if (runLoop == nullptr) return;
    // A host that refuses either (a validator's stand-in run loop) leaves a window that only
    // paints when the host calls into the view; nothing fails.
    fdRegistered = runLoop->registerEventHandler(this, window.connectionFd()) == kResultTrue;
    timerRegistered = runLoop->registerTimer(this, kTimerMs) == kResultTrue;
    menus.attach(runLoop);
}

void EditorView::disconnectRunLoop() {
    menus.detach();
    if (runLoop == nullptr) return;
    if (fdRegistered) runLoop->unregisterEventHandler(this);
    if (timerRegistered) runLoop->unregisterTimer(this);
    fdRegistered = timerRegistered = false;
    // Kept only while attached: the host may hand a different frame next time.
    runLoop->release();
    runLoop = nullptr;
}

void EditorView::closeWindow() {
    disconnectRunLoop();
    window.close();
    view.resizeDragging = false;
    view.dragTarget = TargetNone;
}

void EditorView::pumpWindow() {
    if (pumping || !window.connectionOpen()) return;
    IPtr<IPlugView> keepAlive(this);
    pumping = true;
    window.setLogicalSize(kLogicalWidth, view.baseHeight());
    window.pump();
    pumping = false;
    if (!window.isOpen()) {
        // The host destroyed the parent first: from now on nothing needs the window.
        view.resizeDragging = false;
        view.dragTarget = TargetNone;
    }
}

uint64_t EditorView::nowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Scale model ----

bool EditorView::applyScale(double requested, bool persist) {
    if (!std::isfinite(requested) || inResize) return false;
    const double s = clampScale(requested);
    const int w = scaledWidth(s);
    const int h = scaledHeight(s, view.baseHeight());
    if (w != view.width || h != view.height) {
        inResize = true;
        ViewRect rect(0, 0, w, h);
        tresult result = kResultFalse;
        if (frame != nullptr) {
            result = frame->resizeView(this, &rect);
            // Some hosts resize their window and answer yes without telling the view; the
            // host has the new size then, so the view takes it too.
            if (result == kResultOk && (view.width != w || view.height != h)) {
                ViewRect again(0, 0, w, h);
                onSize(&again);
            }
        } else {
            result = onSize(&rect);
        }
        inResize = false;
        if (result != kResultOk || view.width != w || view.height != h) {
            view.resizeRefused = true;
            invalidate();
            return false;
        }
    }
    view.resizeRefused = false;
    if (persist) {
        chooseCurrentScale();
        saveScaleFile();
    }
    invalidate();
    return true;
}

double EditorView::fitScale() {
    const auto area = window.workArea();
    if (!area) return 1.0;
    return fitScaleForArea(area->width, area->height, view.baseHeight());
}

void EditorView::refitToDisplay() {
    if (!window.isOpen()) return;
    // The user's choice first, then the host's scale (also when the host asked before the view
    // had a window and its resize was refused), then the display's DPI. A display too small
    // for it shrinks the editor for now; the choice stays as it was.
    double s = view.scale;
    if (chosen) {
        s = chosenScale;
    } else if (hostScale) {
        s = hostFactor;
    } else if (const auto dpi = window.dpi()) {
        s = *dpi / 96.0;
    }
    applyScale(std::min(fitScale(), s), false);
}

void EditorView::chooseCurrentScale() {
    chosen = true;
    chosenScale = view.scale;
}

void EditorView::loadScaleFile() {
    std::FILE* file = std::fopen(scaleFilePath().c_str(), "rb");
    if (file == nullptr) return;
    // The file is one short line; anything past the first few hundred bytes is not ours.
    char text[256];
    const size_t length = std::fread(text, 1, sizeof text, file);
    std::fclose(file);
    const auto content = parseScaleFile(std::string_view(text, length));
    if (!content) return;
    if (content->detailsShown) view.detailsShown = *content->detailsShown;
    if (content->scale) {
        chosen = true;
        chosenScale = view.scale = *content->scale;
    }
    view.width = scaledWidth(view.scale);
    view.height = scaledHeight(view.scale, view.baseHeight());
}

void EditorView::saveScaleFile() {
    savePending = false;
    const std::filesystem::path path(scaleFilePath());
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    // The scale the user chose, not one the display forced on this opening; none until they
    // choose (the details toggle saves the layout alone).
    const std::string line =
        formatScaleFile(chosen ? std::optional<double>(chosenScale) : std::nullopt, view.detailsShown);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void EditorView::invalidate() {
    window.invalidate();
}

void EditorView::invalidate(const Rect& device) {
    window.invalidate(device);
}

// ---- Window events ----

void EditorView::paint(Canvas& canvas) {
    paintPanel(canvas, view, owner);
    menus.paint(canvas);
}

void EditorView::displayChanged() {
    refitToDisplay();
}

bool EditorView::resizeCornerAt(int x, int y) {
    return inResizeCorner(x, y, view.width, view.height, view.scale);
}

void EditorView::buttonDown(int x, int y) {
    if (inResizeCorner(x, y, view.width, view.height, view.scale)) {
        view.resizeDragging = true;
        dragStartX = x;
        dragStartY = y;
        dragStartScale = view.scale;
        return;
    }
    inputButtonDown(x, y);
}

void EditorView::pointerMove(int x, int y) {
    if (view.resizeDragging) {
        applyScale(cornerDragScale(dragStartScale, x - dragStartX, y - dragStartY, view.baseHeight()), false);
        return;
    }
    inputPointerMove(x, y);
}

void EditorView::buttonUp(int x, int y) {
    if (view.resizeDragging) {
        view.resizeDragging = false;
        chooseCurrentScale();
        saveScaleFile();
    }
    inputButtonUp(x, y);
    view.hoverTarget = TargetNone;
    view.dragTarget = TargetNone;
    view.targetSlot = -1;
    view.targetParam = -1;
    invalidate();
}

void EditorView::captureLost() {
    input.captureLost();
    if (view.resizeDragging) {
        chooseCurrentScale();
        saveScaleFile();
    }
    view.resizeDragging = false;
    view.dragTarget = TargetNone;
    view.targetSlot = -1;
    view.targetParam = -1;
}

void EditorView::wheel(double delta) {
    onWheel(static_cast<float>(delta));
}

void EditorView::keyDown(Key key, bool ctrl, bool shift) {
    inputKeyDown(key, ctrl, shift);
}

void EditorView::characterInput(std::string_view utf8) {
    inputCharacter(utf8);
}

// ---- Input handling ----

Point EditorView::logical(int x, int y) const {
    const double scale = view.scale > 0.0 ? view.scale : 1.0;
    return {static_cast<int>(std::floor(x / scale)), static_cast<int>(std::floor(y / scale))};
}

// A menu drawn over the panel takes the pointer and keys while it is open.
void EditorView::inputButtonDown(int x, int y) {
    if (menus.drawnOverPanel()) {
        const Point at = logical(x, y);
        menus.buttonDown(at.x, at.y);
        invalidate();
        return;
    }
    input.buttonDown(x, y);
}

void EditorView::inputPointerMove(int x, int y) {
    if (menus.drawnOverPanel()) {
        const Point at = logical(x, y);
        menus.pointerMove(at.x, at.y);
        invalidate();
        return;
    }
    input.pointerMove(x, y);
}

void EditorView::inputButtonUp(int x, int y) {
    if (menus.drawnOverPanel()) {
        const Point at = logical(x, y);
        menus.buttonUp(at.x, at.y);
        invalidate();
        return;
    }
    input.buttonUp();
}

bool EditorView::inputKeyDown(Key key, bool ctrl, bool shift) {
    if (menus.keyDown(key)) {
        invalidate();
        return true;
    }
    return input.keyDown(key, ctrl, shift);
}

bool EditorView::inputCharacter(std::string_view utf8) {
    if (menus.drawnOverPanel()) return false;
    bool used = false;
    for (std::size_t i = 0; i < utf8.size();) {
        // One code point; bytes of a broken sequence go through one by one and are refused.
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 1;
        uint32_t ch = length == 1 ? lead : lead & (0x3F >> (length - 1));
        if (i + length > utf8.size()) break;
        for (std::size_t k = 1; k < length; ++k)
            ch = ch << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        used = input.characterInput(ch) || used;
        i += length;
    }
    return used;
}

bool EditorView::openMenu(const Menu& menu, Point logicalTopLeft, std::function<void(int command)> done) {
    if (!window.isOpen()) return false;
    // The view outlives the menu even if the host lets go of it meanwhile.
    addRef();
    const bool shown = menus.open(window.windowId(), menu, logicalTopLeft, view.scale,
                                  {0, 0, kLogicalWidth, view.baseHeight()}, [this, done](int command) {
                                      done(command);
                                      invalidate();
                                      release();
                                  });
    invalidate();
    if (!shown) release();
    return shown;
}

bool EditorView::menuOpen() const {
    return menus.isOpen();
}

IPlugView* createEditorView(SoundSession& session, FUnknown* hostContext) {
    keepModuleResident();
    return new EditorView(&session, hostContext);
}

} // namespace tovik::editor
