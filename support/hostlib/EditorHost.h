#pragma once
// What a host gives a plug-in editor on Linux: a run loop (fd handlers and timers, dispatched
// from poll on the calling thread) and a frame that honours resizeView. The frame's window is
// resized through a callback, so tools and tests decide what "the host window" is.

#include "hostlib/HostObjects.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <functional>
#include <vector>

namespace tovik::host {

class RunLoop final : public Steinberg::Linux::IRunLoop, public RefCounted {
  public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // Dispatches for the given time; extraFd (the host's own X connection, say) also wakes it
    // and is handed to onExtra.
    void runFor(std::chrono::milliseconds duration, int extraFd = -1,
                const std::function<void()>& onExtra = {});
    // Dispatches until done() holds or the time is up; true when done() held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    size_t handlerCount() const { return handlers.size(); }
    size_t timerCount() const { return timers.size(); }
    uint64_t timerCalls = 0;
    uint64_t fdCalls = 0;
    // Handlers and timers registered or unregistered from inside one of this loop's callbacks.
    // This loop copes, but hosts built on the VST 3 SDK's run loop erase from the list they are
    // walking and crash; a plug-in must leave the lists alone while they are being walked.
    uint64_t changesWhileDispatching = 0;

  private:
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point next;
    };
    void dispatchOnce(std::chrono::milliseconds wait, int extraFd, const std::function<void()>& onExtra);

    void noteChange() {
        if (dispatching > 0) ++changesWhileDispatching;
    }

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    int dispatching = 0;
};

class PlugFrame final : public Steinberg::IPlugFrame, public RefCounted {
  public:
    explicit PlugFrame(Steinberg::IPtr<RunLoop> loop) : runLoop(std::move(loop)) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    TOVIK_HOST_REFCOUNT

    // Resizes the host window (resizeWindow) and then tells the view, as hosts that accept do.
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override;

    Steinberg::IPtr<RunLoop> runLoop;
    std::function<void(int width, int height)> resizeWindow;
    // Answer every resizeView with kResultFalse (a host that refuses).
    bool refuse = false;
    // Resize the window and answer yes without calling onSize (some hosts do).
    bool skipOnSize = false;
    int resizeCalls = 0;

  private:
    bool inResize = false;
};

} // namespace tovik::host
