/*
 * Wraps a repeating foundation timer on the main queue and hands each tick to a callback.
 */
#include "Timer.h"

#include "foundation/MainQueue.h"

#include <algorithm>

namespace vorn {

std::unique_ptr<Timer> Timer::create(ITimerCallback* callback, std::uint32_t milliseconds) {
    std::unique_ptr<Timer> timer(new Timer());
    // 0 ms is raised to 1, giving 0.001 s.
    const double seconds = std::max<std::uint32_t>(milliseconds, 1) / 1000.0;
    // Moving the `unique_ptr` leaves this address valid; the destructor cancels the ticks.
    Timer* self = timer.get();
    timer->timer_ = foundation::Timer(foundation::MainQueue::shared(), seconds, seconds, 0.0,
                                      [callback, self] { callback->onTimer(self); });
    return timer;
}

Timer::~Timer() {
    stop();
}

void Timer::stop() noexcept {
    timer_.cancel();
}

} // namespace vorn
