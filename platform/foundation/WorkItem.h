#pragma once

#include <atomic>
#include <memory>

namespace foundation {

// A handle on one piece of work scheduled on a MainQueue. Copies share the
// work. Cancelling stops the work from running if it has not started yet; the
// queue drops the function when it reaches it, on the queue's thread. An empty
// handle (default-constructed) refers to nothing.
class WorkItem {
public:
    WorkItem() = default;

    // Any thread.
    void cancel() noexcept;
    bool isCancelled() const noexcept;
    bool isEmpty() const noexcept { return state_ == nullptr; }

    // The flag shared between a handle and its queue entry.
    struct State {
        std::atomic<bool> cancelled{false};
    };

    explicit WorkItem(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

} // namespace foundation
