#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace ui {

// What the window layer needs of whoever drives the process's main thread:
// to be called when the X connection's descriptor is readable, and at a
// repeating interval while frames are wanted. The stand-in host's loop
// (`PollRunLoop`) and a plug-in host's run loop both provide it. All calls
// and callbacks on the main thread.
class RunLoop {
public:
    using Handler = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~RunLoop() = default;
    virtual void addDescriptor(int fd, Handler onReadable) = 0;
    virtual void removeDescriptor(int fd) = 0;
    // Calls `onTimer` every `intervalSeconds` until removed; ids are never 0.
    virtual TimerId addTimer(double intervalSeconds, Handler onTimer) = 0;
    virtual void removeTimer(TimerId id) = 0;
};

// The stand-in host's loop: `poll` on the registered descriptors with the
// earliest of the timers' and the main queue's deadlines as its time-out, then
// the handlers, the due timers and the main queue's due work. Work posted to
// the main queue from another thread does not wake `poll`; the wait is
// therefore capped at `kMaxWaitSeconds` (the editor's own poll runs at that
// rate anyway).
class PollRunLoop : public RunLoop {
public:
    static constexpr double kMaxWaitSeconds = 0.02;

    void addDescriptor(int fd, Handler onReadable) override;
    void removeDescriptor(int fd) override;
    TimerId addTimer(double intervalSeconds, Handler onTimer) override;
    void removeTimer(TimerId id) override;

    // One turn: waits at most `maxWaitSeconds` for a descriptor or deadline,
    // then runs what is ready.
    void runOnce(double maxWaitSeconds = kMaxWaitSeconds);
    // Turns until `done` answers true (checked before each turn) or
    // `timeoutSeconds` passed on the monotonic clock. Returns `done()`.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

    std::size_t descriptorCount() const noexcept { return descriptors_.size(); }
    std::size_t timerCount() const noexcept { return timers_.size(); }

private:
    struct Timer {
        std::int64_t interval;
        std::int64_t next;
        Handler handler;
    };
    std::map<int, Handler> descriptors_;
    std::map<TimerId, Timer> timers_;
    TimerId lastTimer_ = 0;
};

} // namespace ui
