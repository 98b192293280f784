/*
 * Runs registered descriptor and timer handlers in turns. `runOnce` works out how long it may
 * sleep, polls, then calls descriptor handlers, due timers and the main queue in that order;
 * `runUntil` repeats this. Handlers may change both maps during a turn, so entries are found again
 * by key before each call.
 */
#include "ui/RunLoop.h"

#include "foundation/MainQueue.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace ui {

void PollRunLoop::addDescriptor(int fd, Handler onReadable) {
    descriptors_[fd] = std::move(onReadable);
}

void PollRunLoop::removeDescriptor(int fd) {
    descriptors_.erase(fd);
}

RunLoop::TimerId PollRunLoop::addTimer(double intervalSeconds, Handler onTimer) {
    // At least 1 ms: an interval of 0 would keep the catch-up loop in `runOnce` from ending.
    const std::int64_t interval =
        std::max<std::int64_t>(foundation::secondsToNanoseconds(intervalSeconds), 1'000'000);
    const TimerId id = ++lastTimer_;
    timers_[id] = Timer{interval, foundation::monotonicNow() + interval, std::move(onTimer)};
    return id;
}

void PollRunLoop::removeTimer(TimerId id) {
    timers_.erase(id);
}

void PollRunLoop::runOnce(double maxWaitSeconds) {
    auto& queue = foundation::MainQueue::shared();
    const std::int64_t now = foundation::monotonicNow();
    std::int64_t wait = foundation::secondsToNanoseconds(std::max(0.0, maxWaitSeconds));
    for (const auto& [id, timer] : timers_)
        wait = std::min(wait, timer.next - now);
    // A virtual clock's deadlines do not pass with real time, so they cannot bound the wait.
    if (!queue.usesVirtualClock()) {
        if (auto deadline = queue.nextDeadline()) wait = std::min(wait, *deadline - queue.now());
    }
    wait = std::max<std::int64_t>(wait, 0);

    std::vector<pollfd> fds;
    for (const auto& [fd, handler] : descriptors_)
        fds.push_back({fd, POLLIN, 0});
    // Rounded up to whole milliseconds: 1,500,000 ns waits 2 ms. Rounding down would wake before
    // the deadline and spin with a time-out of 0.
    const int timeoutMs = static_cast<int>((wait + 999'999) / 1'000'000);
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready > 0) {
        for (const pollfd& p : fds) {
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            // A handler may remove descriptors: look it up again.
            if (auto it = descriptors_.find(p.fd); it != descriptors_.end()) {
                // Called through a copy, since a handler that removes its own descriptor destroys
                // the stored function.
                Handler handler = it->second;
                handler();
            }
        }
    }
    const std::int64_t after = foundation::monotonicNow();
    // Ids are collected first because a handler may add or remove timers, which would disturb this
    // iteration.
    std::vector<TimerId> due;
    for (const auto& [id, timer] : timers_)
        if (timer.next <= after) due.push_back(id);
    for (TimerId id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end()) continue;
        // Missed deadlines are skipped, not run in a burst.
        while (it->second.next <= after)
            it->second.next += it->second.interval;
        Handler handler = it->second.handler;
        handler();
    }
    queue.runDue();
}

bool PollRunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const std::int64_t end =
        foundation::monotonicNow() + foundation::secondsToNanoseconds(timeoutSeconds);
    while (!done()) {
        const std::int64_t now = foundation::monotonicNow();
        // A time-out of zero runs no turn and just reports the condition.
        if (now >= end) return done();
        runOnce(std::min(kMaxWaitSeconds, static_cast<double>(end - now) / 1e9));
    }
    return true;
}

} // namespace ui
