/*
 * Gives a plug-in the Linux run loop it expects from a host: it watches file descriptors and
 * timers and calls their handlers from whichever thread drives the loop. runOnce does one wait and
 * one round of callbacks; runUntil and runFor repeat it until a condition or a deadline. The loop
 * holds one reference for each registration, taken on registering and given back on unregistering
 * or destruction. Callbacks may change the registrations, so each round works from copies.
 */
#include "HostRunLoop.h"

#include <algorithm>
#include <poll.h>

namespace host::vst3 {

using namespace Steinberg;

HostRunLoop::~HostRunLoop() {
    for (Handler& h : handlers_)
        h.handler->release();
    for (TimerEntry& t : timers_)
        t.handler->release();
}

tresult PLUGIN_API HostRunLoop::registerEventHandler(Linux::IEventHandler* handler,
                                                     FileDescriptor fd) {
    // Refusing negative descriptors matters because poll silently ignores them, and such a handler
    // would never be called.
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    handler->addRef();
    handlers_.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    const auto gone = std::find_if(handlers_.begin(), handlers_.end(),
                                   [handler](const Handler& h) { return h.handler == handler; });
    if (gone == handlers_.end()) return kResultFalse;
    // One registration per call, as hosts do.
    Linux::IEventHandler* released = gone->handler;
    // The entry goes before the reference does, since release may destroy the handler and its
    // destructor could call back into this loop. The pointer is saved first because erase
    // invalidates `gone`.
    handlers_.erase(gone);
    released->release();
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                              Linux::TimerInterval milliseconds) {
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    handler->addRef();
    const int interval = static_cast<int>(milliseconds);
    // The first call is due one full interval after registration, not at once.
    timers_.push_back({handler, interval, Clock::now() + std::chrono::milliseconds(interval)});
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto gone = std::find_if(timers_.begin(), timers_.end(),
                                   [handler](const TimerEntry& t) { return t.handler == handler; });
    if (gone == timers_.end()) return kResultFalse;
    Linux::ITimerHandler* released = gone->handler;
    timers_.erase(gone);
    released->release();
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::queryInterface(const TUID interfaceId, void** object) {
    if (FUnknownPrivate::iidEqual(interfaceId, Linux::IRunLoop::iid) ||
        FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid)) {
        *object = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

int HostRunLoop::runOnce(std::chrono::milliseconds maxWait) {
    const Clock::time_point now = Clock::now();
    Clock::time_point until = now + maxWait;
    // The wait ends at the earliest timer: with maxWait at 50 ms and a timer due in 12 ms, poll
    // sleeps for 12 ms at most.
    for (const TimerEntry& t : timers_)
        until = std::min(until, t.due);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);

    std::vector<pollfd> fds;
    // Entry i of `fds` belongs to handler i. The copy made after poll, before any callback runs,
    // keeps that pairing when handlers_ changes.
    for (const Handler& h : handlers_)
        fds.push_back({h.fd, POLLIN, 0});
    // An overdue timer makes the wait negative, which poll would take as waiting forever; zero
    // makes it return at once.
    const int timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
    ::poll(fds.data(), fds.size(), timeout);

    int ran = 0;
    // Callbacks may unregister handlers: serve a copy, checking each is still there.
    const std::vector<Handler> ready = handlers_;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if ((fds[i].revents & POLLIN) == 0) continue;
        const bool registered =
            std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& h) {
                return h.handler == ready[i].handler && h.fd == ready[i].fd;
            });
        if (!registered) continue;
        // This extra reference keeps the handler alive until its callback returns, even if the
        // callback unregisters it. The timers below need the same.
        ready[i].handler->addRef();
        ready[i].handler->onFDIsSet(ready[i].fd);
        ready[i].handler->release();
        ++ran;
    }
    // The clock is read again so that timers that came due during the wait or the callbacks above
    // are served in this round.
    const Clock::time_point after = Clock::now();
    // Timers that a callback adds are not in this copy and wait for the next round; those it
    // removes are caught by the lookup below.
    const std::vector<TimerEntry> timers = timers_;
    for (const TimerEntry& t : timers) {
        if (t.due > after) continue;
        auto current = std::find_if(timers_.begin(), timers_.end(),
                                    [&](const TimerEntry& e) { return e.handler == t.handler; });
        if (current == timers_.end()) continue;
        // Rescheduled before the callback, which may change timers_ and invalidate `current`. The
        // next time counts from now, so missed calls are not made up: a 10 ms timer served 35 ms
        // late runs once and is next due in 10 ms.
        current->due = after + std::chrono::milliseconds(t.milliseconds);
        t.handler->addRef();
        t.handler->onTimer();
        t.handler->release();
        ++ran;
    }
    return ran;
}

bool HostRunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    // Tested before any waiting, so a condition that already holds returns true without running a
    // callback, even with a limit of zero.
    while (!done()) {
        const Clock::time_point now = Clock::now();
        // One last test at the deadline, in case the condition came true since the loop last
        // checked.
        if (now >= end) return done();
        // The wait is capped at 5 ms because the condition may change without anything that wakes
        // poll.
        runOnce(std::min(std::chrono::milliseconds(5),
                         std::chrono::duration_cast<std::chrono::milliseconds>(end - now)));
    }
    return true;
}

void HostRunLoop::runFor(std::chrono::milliseconds span) {
    const Clock::time_point end = Clock::now() + span;
    // The time left is worked out anew each round, as a timer or descriptor can end a wait early:
    // 30 ms into a 100 ms span, the next wait is at most 70 ms.
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now())
        runOnce(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
}

} // namespace host::vst3
