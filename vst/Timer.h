#pragma once

#include "foundation/Timer.h"

#include <cstdint>
#include <memory>

namespace vorn {

class Timer;

// Receives the ticks of a Timer, on the main queue's thread.
class ITimerCallback {
public:
    virtual void onTimer(Timer* timer) = 0;

protected:
    ITimerCallback() = default;
    ITimerCallback(const ITimerCallback&) = default;
    ITimerCallback& operator=(const ITimerCallback&) = default;
    ~ITimerCallback() = default;
};

// A repeating timer on the plug-in's main queue, which the host's run loop
// pumps (see RunLoopPump). Create, stop and destroy it on that thread.
class Timer {
public:
    // Starts ticking every `milliseconds` (at least 1), first after one interval.
    static std::unique_ptr<Timer> create(ITimerCallback* callback, std::uint32_t milliseconds);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // No further ticks; also legal inside one.
    void stop() noexcept;
    bool isRunning() const noexcept { return timer_.isActive(); }

private:
    Timer() = default;

    foundation::Timer timer_;
};

} // namespace vorn
