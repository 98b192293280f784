/*
 * Runs a handler through a MainQueue at a deadline and, for a positive interval, at later ones.
 * Construction queues the first callback; `fire` then runs the handler and calls `schedule` for
 * the next, so at most one callback per timer is pending. That callback shares ownership of the
 * State, so cancelling sets a flag that `fire` reads rather than taking the callback off the
 * queue.
 */
#include "foundation/Timer.h"

#include "foundation/MainQueue.h"

#include <atomic>
#include <utility>

namespace foundation {

struct Timer::State {
    MainQueue* queue = nullptr;
    Nanoseconds interval = 0;
    Handler handler;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};

namespace {

void schedule(const std::shared_ptr<Timer::State>& state, Nanoseconds deadline);

void fire(const std::shared_ptr<Timer::State>& state, Nanoseconds deadline) {
    if (state->cancelled.load(std::memory_order_acquire)) return;
    if (state->handler) state->handler();
    // The handler may have cancelled its own timer; without this second look it would be queued
    // again.
    if (state->cancelled.load(std::memory_order_acquire)) return;
    if (state->interval <= 0) {
        state->finished.store(true, std::memory_order_release);
        return;
    }
    Nanoseconds next = deadline + state->interval;
    const Nanoseconds now = state->queue->now();
    // Stays on the original grid after a late call: deadline 100, interval 10, now 135 gives 110,
    // then adds 10 * (25 / 10 + 1) = 30 for 140.
    if (next <= now) next += state->interval * ((now - next) / state->interval + 1);
    schedule(state, next);
}

void schedule(const std::shared_ptr<Timer::State>& state, Nanoseconds deadline) {
    state->queue->asyncAt(deadline, [state, deadline] { fire(state, deadline); });
}

} // namespace

Timer::Timer(MainQueue& queue, double startSeconds, double intervalSeconds,
             double /*leewaySeconds*/, Handler handler)
    : state_(std::make_shared<State>()) {
    state_->queue = &queue;
    state_->interval = secondsToNanoseconds(intervalSeconds);
    state_->handler = std::move(handler);
    const Nanoseconds start = secondsToNanoseconds(startSeconds);
    schedule(state_, queue.now() + (start > 0 ? start : 0));
}

Timer::~Timer() {
    cancel();
}

Timer::Timer(Timer&& other) noexcept : state_(std::move(other.state_)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void Timer::cancel() noexcept {
    // A moved-from handle has no state, so destroying it does nothing.
    if (state_) state_->cancelled.store(true, std::memory_order_release);
}

bool Timer::isActive() const noexcept {
    return state_ && !state_->cancelled.load(std::memory_order_acquire) &&
           !state_->finished.load(std::memory_order_acquire);
}

} // namespace foundation
