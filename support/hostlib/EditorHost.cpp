/*
 * Provides a small Linux run loop and plug frame for driving a plug-in editor. RunLoop keeps fd
 * handlers and timers, holding one reference on each. dispatchOnce polls the fds with its wait
 * shortened to the nearest timer, then calls the handlers that are ready and the timers that are
 * due. runFor and runUntil repeat dispatchOnce until a time passes or a condition holds. PlugFrame
 * answers IPlugFrame, forwards IRunLoop queries to its run loop, and carries out resizes through a
 * window callback and the view's onSize.
 */
#include "hostlib/EditorHost.h"

#include <poll.h>

#include <algorithm>

using namespace Steinberg;

namespace tovik::host {

tresult PLUGIN_API RunLoop::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    // A second handler for a file descriptor that is already registered is refused.
    for (const auto& h : handlers)
        if (h.fd == fd) return kInvalidArgument;
    noteChange();
    handler->addRef();
    handlers.push_back({handler, fd});
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    const auto it = std::find_if(handlers.begin(), handlers.end(),
                                 [&](const Handler& h) { return h.handler == handler; });
    // An unknown handler gets kResultFalse and nothing is released. Only the first match is
    // removed.
    if (it == handlers.end()) return kResultFalse;
    noteChange();
    handlers.erase(it);
    handler->release();
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    // A zero interval is refused. A timer first fires one interval after registration.
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    noteChange();
    handler->addRef();
    const std::chrono::milliseconds interval(milliseconds);
    timers.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto it =
        std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == timers.end()) return kResultFalse;
    noteChange();
    timers.erase(it);
    handler->release();
    return kResultTrue;
}

void RunLoop::dispatchOnce(std::chrono::milliseconds wait, int extraFd,
                           const std::function<void()>& onExtra) {
    using clock = std::chrono::steady_clock;
    const auto now = clock::now();
    for (const auto& t : timers) {
        // Rounded up: a timer due within the millisecond must not turn poll into a busy loop.
        const auto until = std::chrono::ceil<std::chrono::milliseconds>(t.next - now);
        // Example: wait 20 ms with a timer due in 3.2 ms gives 4 ms. An overdue timer gives 0.
        wait = std::min(wait, std::max(until, std::chrono::milliseconds(0)));
    }
    std::vector<pollfd> fds;
    for (const auto& h : handlers)
        fds.push_back({h.fd, POLLIN, 0});
    if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
    // The timeout is in whole milliseconds; a timer due during the wait cuts it short.
    poll(fds.data(), fds.size(), static_cast<int>(wait.count()));

    // Callbacks may register or unregister: work from copies and check each is still there.
    for (const auto& p : fds) {
        // Hang-up and error also wake the handler, so it can see the closed descriptor.
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        if (p.fd == extraFd) {
            if (onExtra) onExtra();
            continue;
        }
        const auto it =
            std::find_if(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.fd == p.fd; });
        if (it == handlers.end()) continue;
        // IPtr holds a reference for the call, so the handler survives even if it unregisters
        // itself inside onFDIsSet.
        IPtr<Linux::IEventHandler> keep(it->handler);
        ++fdCalls;
        ++dispatching;
        keep->onFDIsSet(p.fd);
        --dispatching;
    }
    const auto after = clock::now();
    std::vector<Linux::ITimerHandler*> due;
    // The next firing counts from now rather than from the missed time, so several missed
    // intervals collapse into one call.
    for (auto& t : timers) {
        if (t.next <= after) {
            due.push_back(t.handler);
            t.next = after + t.interval;
        }
    }
    for (auto* handler : due) {
        // A timer unregistered by an earlier callback in this pass is skipped.
        if (std::none_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; }))
            continue;
        IPtr<Linux::ITimerHandler> keep(handler);
        ++timerCalls;
        ++dispatching;
        keep->onTimer();
        --dispatching;
    }
}

void RunLoop::runFor(std::chrono::milliseconds duration, int extraFd, const std::function<void()>& onExtra) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + duration;
    while (true) {
        // Truncated to milliseconds, so less than 1 ms left ends the loop.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
        if (left.count() <= 0) break;
        dispatchOnce(left, extraFd, onExtra);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
        if (left.count() <= 0) return false;
        // Each pass waits at most 20 ms, so done is checked at least that often. The loop returns
        // false when the limit passes first.
        dispatchOnce(std::min(left, std::chrono::milliseconds(20)), -1, {});
    }
    return true;
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        addRef();
        return kResultOk;
    }
    if (runLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
        return runLoop->queryInterface(iid, obj);
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    ++resizeCalls;
    // inResize refuses a resize requested from inside the view's own onSize.
    if (view == nullptr || newSize == nullptr || refuse || inResize) return kResultFalse;
    inResize = true;
    if (resizeWindow) resizeWindow(newSize->getWidth(), newSize->getHeight());
    tresult result = kResultOk;
    if (!skipOnSize) {
        ViewRect current;
        // onSize runs only when getSize fails or reports a size other than the one requested.
        if (view->getSize(&current) != kResultOk || current.getWidth() != newSize->getWidth() ||
            current.getHeight() != newSize->getHeight())
            result = view->onSize(newSize);
    }
    inResize = false;
    return result;
}

} // namespace tovik::host
