#pragma once

#include "foundation/MonotonicTime.h"

#include <functional>
#include <memory>

namespace foundation {

class MainQueue;

// A repeating timer whose handler runs on a MainQueue. It fires first after
// its start delay and then every interval, measured from its deadlines (a late
// pump does not shift the later deadlines; deadlines already missed are
// skipped, not run in a burst). Leeway is accepted and ignored: the timer
// fires at its deadlines.
//
// The handle owns the timer: destroying or reassigning it cancels the timer.
// Create, cancel and destroy it on the queue's thread; a handler that is
// running keeps what it captured alive until it returns.
class Timer {
public:
    using Handler = std::function<void()>;

    Timer() = default; // inactive
    // Starts the timer. An interval of zero or less fires once.
    Timer(MainQueue& queue, double startSeconds, double intervalSeconds, double leewaySeconds,
          Handler handler);
    ~Timer();
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops the timer; the handler does not run again. Also legal inside the handler.
    void cancel() noexcept;
    // True from the start until the timer is cancelled or, firing once, has fired.
    bool isActive() const noexcept;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace foundation
